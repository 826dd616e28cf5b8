// Regular files of the Windows edition, opened by their UTF-16 names.
#include <windows.h>

#include "platform/read_whole.h"
#include "platform/regular_file.h"
#include "platform/win32/file_names.h"
#include "platform/win32/wide_text.h"

namespace {

// Opens `path` for reading when it is a file on disk (not a folder, device or pipe).
HANDLE OpenRegularFile(const std::string& path) {
  // Sharing read, write and delete lets a file be opened even while other programs hold it open.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info;
  // FILE_TYPE_DISK rules out pipes and character devices, and the attribute check rules out
  // folders.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// handle_ is set only when the open succeeded, so isOpen and the other members see a failed open.
RegularFile::RegularFile(const std::string& path) {
  HANDLE file = OpenRegularFile(path);
  if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(file);
}

RegularFile::~RegularFile() {
  if (handle_ >= 0) CloseHandle(Handle(handle_));
}

// The path the handle is really open through, converted to GBK.
std::string RegularFile::name() const { return handle_ >= 0 ? WideToGbk(OpenFilePath(Handle(handle_))) : std::string(); }

// Returns 0 when no file is open or the size query fails.
std::uint64_t RegularFile::size() const {
  LARGE_INTEGER size;
  return handle_ >= 0 && GetFileSizeEx(Handle(handle_), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Each read names its position in an OVERLAPPED structure, so the file pointer is neither needed
// nor moved. Example: offset 0x100000005 gives Offset 5 and OffsetHigh 1. Chunks are at most 1
// GiB, and the loop stops at end of file or on an error, so the result can be less than size.
std::size_t RegularFile::readAt(std::uint64_t offset, std::size_t size, char* out) const {
  std::size_t got = 0;
  while (handle_ >= 0 && got < size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + got);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!ReadFile(Handle(handle_), out + got, chunk, &n, &at) || n == 0) break;
    got += n;
  }
  return got;
}

bool IsRegularFile(const std::string& path) { return RegularFile(path).isOpen(); }

// *data is cleared and *complete preset to true before opening, so a failed open leaves both in
// that state.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* data, bool* complete) {
  data->clear();
  if (complete) *complete = true;
  RegularFile file(path);
  if (!file.isOpen()) return false;
  HANDLE handle = Handle(file.handle_);
  // ReadWhole gets the file size and a reader that reads sequentially from the current pointer and
  // returns -1 on error.
  return ReadWhole(file.size(), limit, data, complete, [handle](char* buffer, std::size_t room) -> long long {
    DWORD n = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &n, nullptr)) return -1;
    return n;
  });
}
