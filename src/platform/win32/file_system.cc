// Files and folders of the Windows edition: UTF-16 names, file identities from the volume serial
// number and file index, replacement through MoveFileExW, locks through LockFileEx.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/win32/file_names.h"
#include "platform/win32/wide_text.h"

namespace {

// Paths whose text is longer than this many bytes are reported as absent by PathExists without
// asking Windows; the test with a 260-character name relies on this.
constexpr size_t kMaxPath = 259;
// FILETIME counts 100 ns from 1601-01-01; the epoch is 11644473600 s later.
constexpr std::int64_t kEpochIn100ns = 116444736000000000LL;

// Turns FILETIME-style ticks into nanoseconds since the Unix epoch: subtract the 1601-to-1970
// offset, then scale by 100. Example: kEpochIn100ns + 10 ticks gives 1000 ns.
std::int64_t Nanoseconds(LARGE_INTEGER t) { return (t.QuadPart - kEpochIn100ns) * 100; }

// Opens what `path` names (files and folders alike) to read its attributes only.
HANDLE OpenForAttributes(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder handle, and the full share mask
  // keeps this open from failing when other handles already hold the file.
  return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// A buffer of 32768 UTF-16 units. A return equal to the buffer size means the name was cut off, so
// that case is treated like failure.
std::wstring ProgramPath() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path;
}

// Asks Windows for the normalized path behind the handle and strips the extended-length prefix.
// Example: "\\?\UNC\server\share\a" becomes "\\server\share\a", and "\\?\C:\x" becomes "C:\x". The
// UNC form is tested first because it also starts with the plain prefix.
std::wstring OpenFilePath(HANDLE file) {
  std::wstring path(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// A non-empty QUIZHOST_INSTALL_DIR wins over the program's own folder. Trailing separators are
// trimmed only while more than 3 characters remain, so "C:\" stays a root. Otherwise the result is
// everything before the last separator of ProgramPath, and empty when there is none.
std::string InstallDir() {
  if (const wchar_t* dir = _wgetenv(L"QUIZHOST_INSTALL_DIR"); dir != nullptr && *dir != L'\0') {
    std::wstring folder = dir;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return WideToGbk(folder);
  }
  std::wstring path = ProgramPath();
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : WideToGbk(path.substr(0, slash));
}

// Trailing backslashes are dropped, except from a 3-character root such as "C:\", so a folder
// written with a closing separator is still found.
bool PathExists(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  std::wstring wide = WidePath(path);
  while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The handle exists only long enough to ask Windows which path it was really opened through.
std::string RealPath(const std::string& path) {
  HANDLE file = OpenForAttributes(path);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::wstring real = OpenFilePath(file);
  CloseHandle(file);
  return WideToGbk(real);
}

// Nothing in *stamp changes unless both queries succeed. The 64-bit values are built from their
// two halves; for example, high 1 and low 2 give 0x100000002.
bool ReadFileStamp(const std::string& path, FileStamp* stamp) {
  HANDLE file = OpenForAttributes(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  bool ok = GetFileInformationByHandle(file, &info) &&
            GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
  CloseHandle(file);
  if (!ok) return false;
  // Folders and devices count as not regular.
  stamp->regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  stamp->device = info.dwVolumeSerialNumber;
  stamp->inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  stamp->size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  stamp->modified_ns = Nanoseconds(times.LastWriteTime);
  stamp->changed_ns = Nanoseconds(times.ChangeTime);
  return true;
}

// Converts the path from GBK to UTF-8.
std::string LibraryFileName(const std::string& path) { return GbkToUtf8(path); }

// GetTempPathW returns a length without the terminating zero. A length above MAX_PATH means the
// buffer was too small.
std::string MakeTemporaryFolder(const std::string& prefix) {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return {};
  std::random_device random;
  // Only a name collision makes it try another random suffix, at most 100 times. Any other
  // CreateDirectoryW error gives up with an empty result.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(base, n) + GbkToWide(prefix) + std::to_wstring(random());
    if (CreateDirectoryW(folder.c_str(), nullptr)) return WideToGbk(folder);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

std::int64_t WallClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Writes the data into a sibling temporary file, flushes and closes it, then renames it over the
// target. Every failure after the temporary file exists deletes it.
bool ReplaceFileAtomically(const std::string& target, const std::string& data) {
  std::wstring wide_target = WidePath(target);
  // The new file takes the attributes of the one it replaces; a read-only one is not replaced.
  DWORD attributes = GetFileAttributesW(wide_target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::random_device random;
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = wide_target + L"." + std::to_wstring(random());
    // CREATE_NEW never opens an existing file, so a taken name only triggers another try. Share
    // mode 0 keeps other openers out while the file is written.
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    DWORD n = 0;
    // WriteFile takes a DWORD count, so data is written in chunks of at most 1 GiB. A write that
    // reports 0 bytes ends the loop instead of spinning forever.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    ok = WriteFile(file, data.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  // The flush and the close run even after a failed write, because ok is tested after each call,
  // so the handle is always released.
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExW(temp.c_str(), wide_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temp.c_str());
  return false;
}

// Opens or creates the lock file and locks its whole byte range exclusively. Without
// LOCKFILE_FAIL_IMMEDIATELY, LockFileEx waits until another holder lets go. handle_ is set only
// when both steps succeed.
FileLock::FileLock(const std::string& lock_path) {
  HANDLE file = CreateFileW(WidePath(lock_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing releases the lock
}

// The error_code overload reports failures into `ignored` instead of throwing, so a partly removed
// tree is left without notice.
void RemoveFolderTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(WidePath(path)), ignored);
}
