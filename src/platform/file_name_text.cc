#include "platform/file_name_text.h"

#include <sys/stat.h>

#include "common/text.h"
#include "platform/code_page.h"

namespace {

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t trail = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (trail == 4 || i + trail >= s.size()) return false;
    for (size_t k = 1; k <= trail; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += trail + 1;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileNameToGbk(std::string_view name) {
  if (!IsValidUtf8(name)) return std::string(name);
  std::string gbk = Utf8ToGbk(name);
  // A name GBK cannot hold whole stays as it is, so that it still names its file.
  return GbkToUtf8(gbk) == name ? gbk : std::string(name);
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

namespace {

// The GBK component in UTF-8, or as written when it is not whole GBK.
std::string ComponentInUtf8(const std::string& component) {
  std::string utf8 = GbkToUtf8(component);
  return Utf8ToGbk(utf8) == component ? utf8 : component;
}

// Walks `path` component by component as OnDiskPath describes; from the first component found
// neither way on, the rest is kept as written, or spelled in UTF-8 when `spell_missing_in_utf8`.
std::string ResolveOnDisk(const std::string& path, bool spell_missing_in_utf8) {
  bool ascii = true;
  for (char c : path) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return path;
  std::string disk;
  size_t pos = 0;
  bool missing = false;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(pos, end - pos);
    struct stat st;
    std::string as_written = disk + component;
    if (missing) {
      disk += ComponentInUtf8(component);
    } else if (!component.empty() && lstat(as_written.c_str(), &st) != 0) {
      std::string utf8 = ComponentInUtf8(component);
      std::string as_utf8 = disk + utf8;
      if (utf8 == component || lstat(as_utf8.c_str(), &st) != 0) {
        if (!spell_missing_in_utf8) return disk + path.substr(pos);
        missing = true;
      }
      disk = as_utf8;
    } else {
      disk = as_written;
    }
    if (slash == std::string::npos) break;
    disk += '/';
    pos = slash + 1;
  }
  return disk;
}

}  // namespace

std::string OnDiskPath(const std::string& path) { return ResolveOnDisk(path, false); }

std::string PathToCreate(const std::string& path) { return ResolveOnDisk(path, true); }

std::string PathFromUtf8Text(std::string_view path) { return std::string(path); }
