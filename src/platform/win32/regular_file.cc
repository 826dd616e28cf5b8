// Regular files of the Windows edition, opened by their UTF-16 names.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/regular_file.h"
#include "platform/win32/wide_text.h"

namespace {

// Opens `path` for reading when it is a file on disk (not a folder, device or pipe).
HANDLE OpenRegularFile(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
  HANDLE file = OpenRegularFile(path);
  if (file == INVALID_HANDLE_VALUE) return;
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) CloseHandle(file);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) _close(fd_);
}

bool IsRegularFile(const std::string& path) {
  HANDLE file = OpenRegularFile(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* data, bool* complete) {
  data->clear();
  if (complete) *complete = true;
  HANDLE file = OpenRegularFile(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      data->clear();
      ok = false;
      break;
    }
    if (n == 0) break;
    std::size_t room = limit - data->size();
    if (n > room) {
      data->append(buffer, room);
      if (complete) *complete = false;
      break;
    }
    data->append(buffer, n);
  }
  CloseHandle(file);
  return ok;
}
