/*
 * Derives a Windows-style attribute word for a POSIX path. GetFileAttributeWord always takes
 * read-only from the owner write bit. For hidden, system and archive it prefers the DOS word
 * parsed from the user.DOSATTRIB extended attribute. Only when that is absent or unreadable does
 * it fall back to the dot-name rule, the folder's .hidden list and archive for regular files.
 * ParseDosAttribute tries the binary record first and the leading hex text second, with ReadLe32
 * and ParseHexText as its primitives.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/regular_file.h"

namespace {

// Final mask applied to every word GetFileAttributeWord returns.
constexpr uint32_t kReportedBits = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;
// The "attrib is valid" bit of the valid-flags field of records of version 3 and later.
constexpr uint32_t kDosInfoAttribValid = 0x01;
// A ".hidden" list bigger than this is not read (it is a list of names, normally a few lines).
constexpr std::streamsize kMaxHiddenListSize = 1024 * 1024;

// Little-endian 32-bit read; each caller checks first that four bytes remain at `at`.
uint32_t ReadLe32(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Accepts only a 0x or 0X prefix followed by hex digits. It reads at most eight digits and stops
// at the first other character, so 0x22 followed by a quote still gives 0x22, while a bare 0x
// gives -1.
int64_t ParseHexText(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return -1;
  uint64_t value = 0;
  size_t digits = 0;
  for (size_t i = 2; i < text.size() && digits < 8; ++i, ++digits) {
    char c = text[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) break;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  if (digits == 0) return -1;
  return static_cast<int64_t>(value);
}

// `at` is the record start: a 16-bit little-endian version, a 4-byte level that is skipped, then
// the fields. Versions 1 to 5 are known and any other gives -1. Versions 3 to 5 yield the
// attribute only when bit 0x01 of their valid flags is set.
int64_t ParseDosRecord(std::string_view value, size_t at) {
  if (at + 2 > value.size()) return -1;
  unsigned version = static_cast<unsigned char>(value[at]) | static_cast<unsigned char>(value[at + 1]) << 8;
  size_t fields = at + 2 + 4;  // version, then the 32-bit level
  switch (version) {
    case 1:  // attrib first
      if (fields + 4 > value.size()) return -1;
      return ReadLe32(value, fields);
    case 2:  // flags, attrib
      if (fields + 8 > value.size()) return -1;
      return ReadLe32(value, fields + 4);
    case 3:
    case 4:
    case 5:  // valid flags, attrib
      if (fields + 8 > value.size()) return -1;
      if (!(ReadLe32(value, fields) & kDosInfoAttribValid)) return -1;
      return ReadLe32(value, fields + 4);
    default:
      return -1;
  }
}

// Splits off the last component after dropping trailing slashes: "/a/b/" gives name b in folder
// /a, "/b" gives b in /, and "b" gives b in ".".
std::string BaseName(std::string_view path, std::string* folder) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder->assign(".");
    return std::string(path);
  }
  folder->assign(slash == 0 ? std::string_view("/") : path.substr(0, slash));
  return std::string(path.substr(slash + 1));
}

bool ListedInHiddenFile(const std::string& folder, const std::string& name) {
  std::string data;
  // Reads one byte past the limit so the running count below can notice an oversized list. Each
  // line's length plus its newline is summed, and crossing the limit means not hidden.
  ReadRegularFile(folder + "/.hidden", static_cast<size_t>(kMaxHiddenListSize) + 1, &data);
  std::istringstream in(data);
  std::string line;
  std::streamsize read = 0;
  while (std::getline(in, line)) {
    read += static_cast<std::streamsize>(line.size()) + 1;
    if (read > kMaxHiddenListSize) return false;
    // Tolerates CRLF line endings in the list.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == name) return true;
  }
  return false;
}

// The DOS attribute word from the file's extended attribute; -1 when there is none.
int64_t StoredDosAttributes(const std::string& path) {
  char buffer[256];
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
  if (n < 0 && errno == ERANGE) return -1;  // far larger than any record Samba writes
  if (n <= 0) return -1;
  return ParseDosAttribute(std::string_view(buffer, static_cast<size_t>(n)));
}

}  // namespace

// In the bare-record branch a record that fails to parse returns -1 at once, with no fallback to
// hex text.
int64_t ParseDosAttribute(std::string_view value) {
  // Records written without the leading text start directly with the version.
  if (!value.empty() && value[0] != '0' && value[0] != '\0') return ParseDosRecord(value, 0);
  size_t nul = value.find('\0');
  if (nul != std::string_view::npos) {
    // Example: text "0x2" has its NUL at 3, so the record starts at 4. Text "0x26" has it at 4,
    // giving 6 after one pad byte. Empty text gives 2.
    size_t record = (nul + 2) & ~static_cast<size_t>(1);  // after the NUL, aligned to two bytes
    int64_t word = ParseDosRecord(value, record);
    if (word >= 0) return word;
  }
  // With no NUL, substr(0, npos) takes the whole value as text.
  return ParseHexText(value.substr(0, nul));
}

int64_t GetFileAttributeWord(const std::string& path) {
  struct stat st;
  // A missing or empty path gives -1; stat follows symbolic links.
  if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
  uint32_t word = 0;
  // Read-only always comes from the permission bits, even when a DOS word is stored.
  if (!(st.st_mode & S_IWUSR)) word |= kAttributeReadOnly;
  int64_t dos = StoredDosAttributes(path);
  if (dos >= 0) {
    // A stored word replaces every name-based rule, so a dot file whose word lacks 0x02 is not
    // hidden.
    word |= static_cast<uint32_t>(dos) & (kAttributeHidden | kAttributeSystem | kAttributeArchive);
  } else {
    std::string folder;
    std::string name = BaseName(path, &folder);
    // The dot rule excludes "." and "..". The .hidden file is read only when the dot rule has not
    // already matched.
    if ((!name.empty() && name[0] == '.' && name != "." && name != "..") || ListedInHiddenFile(folder, name))
      word |= kAttributeHidden;
    // Folders and other non-regular files get no archive bit on this path.
    if (S_ISREG(st.st_mode)) word |= kAttributeArchive;
  }
  return word & kReportedBits;
}

bool HasFileAttribute(const std::string& path, FileAttribute attribute) {
  int64_t word = GetFileAttributeWord(path);
  // A -1 word, for a missing path, reports every attribute as absent.
  return word >= 0 && (word & attribute) != 0;
}
