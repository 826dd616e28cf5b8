// Paths of the Windows edition: a path written the Windows way is this system's own, so it is used
// as written and a drive stays a drive. Windows takes "/" and "\" alike.
#include "platform/windows_path.h"

#include <cctype>

#include "common/text.h"

std::string DriveFolder(char drive) {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))) + ":";
}

std::string MapWindowsPath(std::string_view path) { return std::string(path); }
