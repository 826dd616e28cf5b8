// Paths of the Windows edition: a path written the Windows way is this system's own, so a drive
// stays a drive; "/" and "\" both separate folders, and paths are shown with "\" as Windows shows
// them (a GBK trail byte 0x5C is never taken for a separator).
#include "platform/windows_path.h"

#include <cctype>

#include "common/text.h"

namespace {

std::string WithSeparator(std::string_view path, char from, char to) {
  std::string out(path);
  for (size_t i = 0; i < out.size();) {
    size_t n = GbkCharSize(out, i);
    if (n == 1 && out[i] == from) out[i] = to;
    i += n;
  }
  return out;
}

}  // namespace

std::string ToSlashes(std::string_view path) { return WithSeparator(path, '/', '\\'); }

std::string DriveFolder(char drive) {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))) + ":";
}

std::string MapWindowsPath(std::string_view path) { return WithSeparator(path, '/', '\\'); }
