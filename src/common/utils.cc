#include "common/utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/text.h"

namespace {

constexpr size_t kMaxPath = 259;

template <typename Store>
void Split(std::string_view text, std::string_view separator, Store store) {
  std::string_view rest = TrimBlanks(text);
  if (rest.empty()) return;
  int index = 0;
  while (!rest.empty()) {
    size_t at = separator.empty() ? std::string_view::npos : GbkFind(rest, separator);
    if (at == std::string_view::npos || at == 0) break;
    store(index++, rest.substr(0, at));
    rest = rest.substr(at + separator.size());
  }
  store(index, rest);
}

}  // namespace

std::string InstallDir() {
  if (const char* dir = std::getenv("QUIZHOST_INSTALL_DIR"); dir != nullptr && *dir != '\0') {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

bool PathExists(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  std::string copy = path;
  while (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  struct stat st;
  return lstat(copy.c_str(), &st) == 0;
}

std::map<int, std::string> SplitToIndexMap(std::string_view text, std::string_view separator) {
  std::map<int, std::string> tokens;
  Split(text, separator, [&](int index, std::string_view token) { tokens[index] = std::string(token); });
  return tokens;
}

std::map<std::string, int> SplitToSet(std::string_view text, std::string_view separator) {
  std::map<std::string, int> tokens;
  Split(text, separator, [&](int, std::string_view token) { tokens[std::string(token)] = 1; });
  return tokens;
}
