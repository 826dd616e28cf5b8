/*
 * Turns paths written the Windows way into paths of this system. A leading drive letter such as
 * "C:" becomes a folder: the [drives] setting for that letter, with a leading home marker
 * expanded, or else a default folder under the user data folder. The rest of the path has its
 * separators turned into "/" by ToSlashes.
 */
#include "platform/windows_path.h"

#include <cctype>
#include <cstdlib>

#include "platform/ini_store.h"
#include "common/text.h"

namespace {

// "~" and "$HOME" (also "${HOME}") at the start of a configured folder stand for the user's home, so
// one shipped configuration fits every user.
std::string ExpandHome(const std::string& folder) {
  const char* env = std::getenv("HOME");
  std::string home = env && *env ? env : "/tmp";
  for (std::string_view prefix : {"~", "${HOME}", "$HOME"}) {
    if (folder.compare(0, prefix.size(), prefix) != 0) continue;
    // The marker counts only as the whole setting or when a "/" follows it, so "~other/c" and
    // "$HOMEX/c" are returned unchanged.
    if (folder.size() == prefix.size() || folder[prefix.size()] == '/') return home + folder.substr(prefix.size());
  }
  return folder;
}

}  // namespace

std::string DriveFolder(char drive) {
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
  const char key[2] = {letter, '\0'};
  IniFile config;
  // ToSlashes runs before ExpandHome, so "${HOME}\c" is already "${HOME}/c" when the "/" after the
  // marker is checked.
  std::string folder = ExpandHome(ToSlashes(config.readText("drives", key)));
  if (folder.empty()) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = data && *data ? data : std::string(home && *home ? home : "/tmp") + "/.local/share";
    // With XDG_DATA_HOME=/home/u/.local/share, drive 'C' gives
    // /home/u/.local/share/quizhost/drive_c.
    folder = base + "/quizhost/drive_" + std::string(1, letter);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string MapWindowsPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string rest = ToSlashes(path.substr(2));
    // "C:WORK" gets a "/" so that it joins the drive folder as <drive folder>/WORK. For a bare
    // "C:", rest stays empty and the result is the drive folder itself.
    if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
    return DriveFolder(path[0]) + rest;
  }
  return ToSlashes(path);
}
