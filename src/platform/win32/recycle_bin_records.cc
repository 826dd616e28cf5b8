#include "platform/win32/recycle_bin_records.h"

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/win32/wide_text.h"

namespace {

// 24 bytes are the three 8-byte header fields.
constexpr size_t kHeaderSize = 24;  // version, size, deletion time
constexpr size_t kVersion1PathChars = 260;
// A record names one path; anything far larger is not one.
constexpr std::streamsize kMaxRecordSize = 64 * 1024;

// Assembles `bytes` bytes starting at `at`, least significant first, so "\x01\x02" read as 2 bytes
// gives 0x0201. The caller must make sure the bytes lie within s.
uint64_t LittleEndian(std::string_view s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

// UTF-16 from `chars` characters at `at`, up to the first zero.
std::wstring WideAt(std::string_view s, size_t at, size_t chars) {
  std::wstring out;
  for (size_t i = 0; i < chars && at + 2 * i + 1 < s.size(); ++i) {
    wchar_t c = static_cast<wchar_t>(LittleEndian(s, at + 2 * i, 2));
    if (c == L'\0') break;
    out += c;
  }
  return out;
}

// Reads one byte past kMaxRecordSize. A file that fills that much is treated as no record and
// gives empty data, and so does a file that cannot be opened.
std::string ReadSmallFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string data(static_cast<size_t>(kMaxRecordSize) + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data.size() > static_cast<size_t>(kMaxRecordSize) ? std::string() : data;
}

// The first GetTokenInformation call only reports the needed size. A size of 0 leaves the SID
// empty.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
  std::wstring sid;
  if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

// Data shorter than the header, or of any version other than 1 or 2, gives an empty path.
std::wstring RecycleBinRecordPath(std::string_view record) {
  if (record.size() < kHeaderSize) return {};
  uint64_t version = LittleEndian(record, 0, 8);
  if (version == 1) {
    // Version 1 needs the full fixed area: 24 + 2 × 260 = 544 bytes.
    if (record.size() < kHeaderSize + 2 * kVersion1PathChars) return {};
    return WideAt(record, kHeaderSize, kVersion1PathChars);
  }
  if (version == 2) {
    if (record.size() < kHeaderSize + 4) return {};
    // The count includes the closing zero. A count of 10 needs 24 + 4 + 20 = 48 bytes, and a count
    // of 0 is rejected.
    uint64_t length = LittleEndian(record, kHeaderSize, 4);
    if (length == 0 || kHeaderSize + 4 + 2 * length > record.size()) return {};
    return WideAt(record, kHeaderSize + 4, static_cast<size_t>(length));
  }
  return {};
}

std::vector<std::string> RecycleBinRecordNames(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring base = WidePath(folder);
  // A separator is appended so the $I* pattern and each found name join into full paths.
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L"$I*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring path = RecycleBinRecordPath(ReadSmallFile(base + found.cFileName));
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Unreadable or unknown records give an empty name and are skipped.
    if (!name.empty()) names.push_back(WideToGbk(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::vector<std::string> UserRecycleBinFolders() {
  std::vector<std::string> folders;
  std::wstring sid = CurrentUserSid();
  if (sid.empty()) return folders;
  wchar_t drives[512];
  // The drives come back as zero-terminated strings followed by one more zero. A result as large
  // as the buffer means it was too small.
  DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
  if (n == 0 || n >= std::size(drives)) return folders;
  for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1) {
    // Only fixed drives are searched.
    if (GetDriveTypeW(drive) != DRIVE_FIXED) continue;
    std::wstring folder = std::wstring(drive) + L"$Recycle.Bin\\" + sid;
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      folders.push_back(WideToGbk(folder));
  }
  return folders;
}
