// File attributes as Windows keeps them.
#include <windows.h>

#include "platform/file_attributes.h"
#include "platform/win32/wide_text.h"

// -1 for an empty path or unreadable attributes; otherwise only the bits masked by the four
// kAttribute constants are kept.
int64_t GetFileAttributeWord(const std::string& path) {
  if (path.empty()) return -1;
  DWORD word = GetFileAttributesW(WidePath(path).c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return -1;
  return word & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive);
}

bool HasFileAttribute(const std::string& path, FileAttribute attribute) {
  int64_t word = GetFileAttributeWord(path);
  // Unreadable attributes give false.
  return word >= 0 && (word & attribute) != 0;
}
