#include "platform/desktop.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of one user-dirs.dirs line of the form KEY="value" (shell syntax restricted the way
// xdg-user-dirs writes it: "$HOME/..." or an absolute path, "\" escaping the next character).
bool ParseUserDirsLine(std::string_view line, std::string_view key, const std::string& home,
                       std::string* out) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  line.remove_prefix(start);
  if (line.substr(0, key.size()) != key) return false;
  line.remove_prefix(key.size());
  if (line.empty() || line[0] != '=') return false;
  line.remove_prefix(1);
  if (line.empty() || line[0] != '"') return false;
  line.remove_prefix(1);
  size_t end = line.find('"');
  while (end != std::string_view::npos && end > 0 && line[end - 1] == '\\') end = line.find('"', end + 1);
  if (end == std::string_view::npos) return false;
  std::string_view quoted = line.substr(0, end);
  std::string value;
  if (quoted.substr(0, 5) == "$HOME" && (quoted.size() == 5 || quoted[5] == '/')) {
    value = home;
    quoted.remove_prefix(5);
  } else if (quoted.empty() || quoted[0] != '/') {
    return false;  // xdg-user-dirs accepts only these two forms
  }
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value += quoted[i];
  }
  *out = WithoutTrailingSlashes(value);
  return true;
}

}  // namespace

std::string UserHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return WithoutTrailingSlashes(home);
  if (const passwd* pw = getpwuid(getuid())) return WithoutTrailingSlashes(pw->pw_dir);
  return "/";
}

std::string GetDesktopFolder() {
  std::string home = UserHomeFolder();
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::string config = (config_home && *config_home == '/') ? config_home : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, value, desktop;
  // The file is shell syntax that is sourced, so a later assignment wins.
  while (std::getline(in, line)) {
    if (ParseUserDirsLine(line, "XDG_DESKTOP_DIR", home, &value)) desktop = value;
  }
  if (!desktop.empty()) return desktop;
  return home == "/" ? "/Desktop" : home + "/Desktop";
}
