#include "platform/shortcut.h"

#include <liblnk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"
#include "platform/windows_path.h"
#include "platform/file_name_text.h"
#include "platform/process.h"
#include "platform/regular_file.h"
#include "platform/shared_library.h"

namespace {

// A desktop entry is a short text file; anything larger is not one.
constexpr std::streamsize kMaxDesktopEntrySize = 64 * 1024;
// Shell links are a few kilobytes; a larger file is not read as one.
constexpr size_t kMaxShellLinkSize = 1 << 20;
constexpr size_t kShellLinkHeaderSize = 76;
// Symbolic link targets are bounded by PATH_MAX.
constexpr size_t kMaxLinkTarget = 4096;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string AbsoluteAgainst(const std::string& folder, const std::string& path) {
  if (!path.empty() && path[0] == '/') return NormalizePath(path);
  std::string base = folder;
  if (base.empty() || base[0] != '/') {
    char cwd[kMaxLinkTarget];
    if (getcwd(cwd, sizeof cwd)) base = std::string(cwd) + "/" + base;
  }
  return NormalizePath(base + "/" + path);
}

// --- Windows shell links ----------------------------------------------------------------------

// liblnk (and the libraries it pulls in: libbfio, libcrypto, ...) is opened on the first shell link
// read rather than linked, so that a program which never reads one (grading a document) never loads
// it. Only the declarations of liblnk.h are used here, for the functions' types.
struct Liblnk {
  decltype(&liblnk_file_initialize) file_initialize;
  decltype(&liblnk_file_free) file_free;
  decltype(&liblnk_file_open) file_open;
  decltype(&liblnk_file_close) file_close;
  decltype(&liblnk_file_set_ascii_codepage) set_ascii_codepage;
  decltype(&liblnk_error_free) error_free;
  decltype(&liblnk_file_get_utf8_local_path_size) local_path_size;
  decltype(&liblnk_file_get_utf8_local_path) local_path;
  decltype(&liblnk_file_get_utf8_network_path_size) network_path_size;
  decltype(&liblnk_file_get_utf8_network_path) network_path;
  decltype(&liblnk_file_get_utf8_relative_path_size) relative_path_size;
  decltype(&liblnk_file_get_utf8_relative_path) relative_path;
};

// The functions of liblnk.so.1, loaded once; null when the library or one of them is missing.
const Liblnk* LoadLiblnk() {
  static const Liblnk* const loaded = []() -> const Liblnk* {
    SharedLibrary library("liblnk.so.1");
    static Liblnk lnk;
    library.bind(lnk.file_initialize, "liblnk_file_initialize");
    library.bind(lnk.file_free, "liblnk_file_free");
    library.bind(lnk.file_open, "liblnk_file_open");
    library.bind(lnk.file_close, "liblnk_file_close");
    library.bind(lnk.set_ascii_codepage, "liblnk_file_set_ascii_codepage");
    library.bind(lnk.error_free, "liblnk_error_free");
    library.bind(lnk.local_path_size, "liblnk_file_get_utf8_local_path_size");
    library.bind(lnk.local_path, "liblnk_file_get_utf8_local_path");
    library.bind(lnk.network_path_size, "liblnk_file_get_utf8_network_path_size");
    library.bind(lnk.network_path, "liblnk_file_get_utf8_network_path");
    library.bind(lnk.relative_path_size, "liblnk_file_get_utf8_relative_path_size");
    library.bind(lnk.relative_path, "liblnk_file_get_utf8_relative_path");
    return library.complete() ? &lnk : nullptr;
  }();
  return loaded;
}

struct LnkFileCloser {
  const Liblnk* api;
  void operator()(liblnk_file_t* file) const {
    api->file_close(file, nullptr);
    api->file_free(&file, nullptr);
  }
};
using LnkFile = std::unique_ptr<liblnk_file_t, LnkFileCloser>;

// One UTF-8 string field of the link through its size/value accessor pair; empty when absent.
template <typename SizeFn, typename ValueFn>
std::string LnkString(liblnk_file_t* file, SizeFn size_fn, ValueFn value_fn) {
  size_t size = 0;
  if (size_fn(file, &size, nullptr) != 1 || size == 0 || size > 65536) return {};
  std::vector<uint8_t> buffer(size);
  if (value_fn(file, buffer.data(), size, nullptr) != 1) return {};
  buffer.back() = 0;
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

// A shell link begins with its header size (0x4C) and the shell link class identifier
// 00021401-0000-0000-C000-000000000046, in the byte order [MS-SHLLINK] 2.1 gives.
bool HasShellLinkSignature(const RegularFile& file) {
  static const unsigned char kSignature[20] = {0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00,
                                               0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  char head[sizeof kSignature];
  return file.readAt(0, sizeof head, head) == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Whether every size field of the shell-link structures (ID list, LinkInfo, the counted strings,
// the extra data blocks) stays inside the file. liblnk allocates what these fields claim before it
// reads, so a damaged or hostile link could otherwise make it ask for gigabytes.
bool ShellLinkSizesFit(const std::string& link_path) {
  std::error_code error;
  uintmax_t file_size = std::filesystem::file_size(link_path, error);
  if (error || file_size > kMaxShellLinkSize || file_size < kShellLinkHeaderSize) return false;
  std::ifstream in(link_path, std::ios::binary);
  std::string b(static_cast<size_t>(file_size), '\0');
  in.read(b.data(), static_cast<std::streamsize>(b.size()));
  size_t n = static_cast<size_t>(in.gcount());
  if (n < kShellLinkHeaderSize) return false;
  b.resize(n);
  uint32_t flags = Le(b, 20, 4);
  size_t pos = kShellLinkHeaderSize;
  if (flags & 0x01) {  // HasLinkTargetIDList
    if (pos + 2 > n) return false;
    pos += 2 + Le(b, pos, 2);
    if (pos > n) return false;
  }
  if (flags & 0x02) {  // HasLinkInfo
    if (pos + 4 > n) return false;
    uint32_t size = Le(b, pos, 4);
    if (size < 4 || size > n - pos) return false;
    pos += size;
  }
  const size_t char_size = (flags & 0x80) ? 2 : 1;  // IsUnicode
  for (uint32_t has_string : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
    if (!(flags & has_string)) continue;
    if (pos + 2 > n) return false;
    pos += 2 + Le(b, pos, 2) * char_size;
    if (pos > n) return false;
  }
  while (pos + 4 <= n) {
    uint32_t size = Le(b, pos, 4);
    if (size < 4) break;  // the terminal block
    if (size > n - pos) return false;
    pos += size;
  }
  return true;
}

// `opened` names the link file held open; `link_path` is where it lies (relative targets start there).
bool ResolveWindowsLink(const std::string& opened, const std::string& link_path, std::string* target) {
  if (!ShellLinkSizesFit(opened)) return false;
  const Liblnk* api = LoadLiblnk();
  if (!api) return false;
  liblnk_file_t* raw = nullptr;
  liblnk_error_t* error = nullptr;
  if (api->file_initialize(&raw, &error) != 1) {
    api->error_free(&error);
    return false;
  }
  // The ANSI strings of a link are in the writer's code page; the system's is 936.
  api->set_ascii_codepage(raw, LIBLNK_CODEPAGE_WINDOWS_936, nullptr);
  if (api->file_open(raw, opened.c_str(), LIBLNK_OPEN_READ, &error) != 1) {
    api->error_free(&error);
    api->file_free(&raw, nullptr);
    return false;
  }
  LnkFile file(raw, LnkFileCloser{api});
  std::string path = LnkString(file.get(), api->local_path_size, api->local_path);
  if (path.empty()) path = LnkString(file.get(), api->network_path_size, api->network_path);
  if (!path.empty()) {
    *target = Utf8ToGbk(path);
    return true;
  }
  std::string relative = LnkString(file.get(), api->relative_path_size, api->relative_path);
  // Converted before the separators are mapped: the mapping reads its text as GBK.
  if (!relative.empty())
    *target = AbsoluteAgainst(FileNameToGbk(FolderOf(link_path)), ToSlashes(Utf8ToGbk(relative)));
  return true;
}

// --- freedesktop.org desktop entries ----------------------------------------------------------

// The value escapes of the desktop entry format: \s \n \t \r \\.
std::string UnescapeValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char c = v[++i];
      out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += v[i];
    }
  }
  return out;
}

// The program of an Exec value: its first argument, with the quoting rules of the format.
std::string ExecProgram(std::string_view exec) {
  size_t i = exec.find_first_not_of(" \t");
  if (i == std::string_view::npos) return {};
  std::string program;
  if (exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      program += exec[i];
    }
  } else {
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) program += exec[i];
  }
  return program;
}

bool ResolveDesktopEntry(const std::string& link_path, std::string* target) {
  std::ifstream in(link_path, std::ios::binary);
  if (!in) return false;
  std::string line, type, url, exec;
  bool seen_group = false, in_entry = false;
  std::streamsize read = 0;
  while (std::getline(in, line)) {
    read += static_cast<std::streamsize>(line.size()) + 1;
    if (read > kMaxDesktopEntrySize) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      // The format requires the entry group to come first.
      if (!seen_group && !in_entry) return false;
      seen_group = true;
      continue;
    }
    if (!in_entry) {
      if (!seen_group) return false;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    size_t value_start = line.find_first_not_of(" \t", eq + 1);
    std::string value = value_start == std::string::npos ? "" : line.substr(value_start);
    if (key == "Type" && type.empty()) type = value;
    if (key == "URL" && url.empty()) url = UnescapeValue(value);
    if (key == "Exec" && exec.empty()) exec = UnescapeValue(value);
  }
  if (!seen_group) return false;
  std::string path;
  if (type == "Link" && url.compare(0, 7, "file://") == 0) {
    std::string rest = url.substr(7);
    if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
    if (!rest.empty() && rest[0] == '/') path = NormalizePath(PercentDecode(rest));
  } else if (type == "Application") {
    path = ExecProgram(exec);
    if (!path.empty() && path.find('/') == std::string::npos) {
      std::string found = FindProgram(path);
      if (!found.empty()) path = found;
    }
  }
  *target = FileNameToGbk(path);
  return true;
}

}  // namespace

std::string NormalizePath(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

bool ResolveShortcut(const std::string& link_path, std::string* target) {
  target->clear();
  struct stat st;
  if (link_path.empty() || lstat(link_path.c_str(), &st) != 0) return false;
  bool loaded = false;
  std::string resolved;
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> buffer(kMaxLinkTarget);
    ssize_t n = readlink(link_path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return false;
    resolved = FileNameToGbk(AbsoluteAgainst(FolderOf(link_path), std::string(buffer.data(), n)));
    loaded = true;
  } else if (S_ISREG(st.st_mode)) {
    // Only regular files are opened: a FIFO or device would block or never end. The file is held
    // open and read through that one descriptor, so nothing swapped in meanwhile is reached.
    RegularFile file(link_path);
    if (!file.isOpen()) return false;
    if (HasShellLinkSignature(file)) {
      loaded = ResolveWindowsLink(file.name(), link_path, &resolved);
    } else {
      loaded = ResolveDesktopEntry(file.name(), &resolved);
    }
  }
  if (!loaded) return false;
  *target = std::string(GbkTruncate(resolved, kShortcutTargetMax));
  return true;
}
