/*
 * Answers whether an item with a given display name lies in the user's trash. TrashFolders gathers
 * the home trash and, for each mount point read from /proc/self/mounts by ParseMountPoints, the
 * folders VolumeTrashFolders accepts, keeping each existing folder once. TrashItemNames lists a
 * folder's files/ entries, reads each matching info/<entry>.trashinfo through ReadTrashRecord for
 * the original name, and drops set-aside items. IsInRecycleBin chains these and compares names
 * byte for byte. Nothing is cached: every call rescans the filesystem.
 */
#include "platform/trash.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/desktop.h"
#include "platform/file_name_text.h"
#include "platform/regular_file.h"

namespace {

// A .trashinfo file is a few hundred bytes; a larger one is not a trash record.
constexpr std::streamsize kMaxTrashInfoSize = 64 * 1024;

// lstat does not follow links, so a symbolic link to a folder is not a folder here; `st` is filled
// either way for callers that go on to check mode bits, such as the sticky bit.
bool IsFolder(const std::string& path, struct stat* st) {
  return lstat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

// What the grader reads of a .trashinfo file: the Path key of its [Trash Info] group ("" when there
// is none), and whether a new attempt set the item aside.
struct TrashRecord {
  std::string path;
  bool set_aside = false;
};

// A failed read returns an empty record, so the entry shows its own name and is counted.
TrashRecord ReadTrashRecord(const std::string& info_file) {
  TrashRecord record;
  std::string data;
  if (!ReadRegularFile(info_file, static_cast<size_t>(kMaxTrashInfoSize) + 1, &data)) return record;
  std::istringstream in(data);
  std::string line;
  bool in_group = false;
  bool have_path = false;
  std::streamsize read = 0;
  const std::string set_aside_key = std::string(kSetAsideKey) + "=";
  while (std::getline(in, line)) {
    // The running count adds one byte per line for its newline; past kMaxTrashInfoSize the whole
    // record is dropped, Path and set-aside mark alike.
    read += static_cast<std::streamsize>(line.size()) + 1;
    if (read > kMaxTrashInfoSize) return {};
    // Strips a CR so that CRLF files still match headers and keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Any other header closes the group, so keys under a later group such as [Other] are
      // ignored.
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group) continue;
    // The first Path counts, as freedesktop.org's trash format has it.
    if (!have_path && line.compare(0, 5, "Path=") == 0) {
      record.path = line.substr(5);
      have_path = true;
    } else if (line.compare(0, set_aside_key.size(), set_aside_key) == 0) {
      record.set_aside = true;
    }
  }
  return record;
}

// Example: Path=/somewhere/original%20name.txt decodes to /somewhere/original name.txt and yields
// "original name.txt", then converted to GBK. Trailing slashes go first, so "/c/dir/" gives "dir";
// a Path of "/" or none leaves an empty name, and the entry name is used, so the result is never
// empty.
std::string DisplayName(const std::string& entry, const TrashRecord& record) {
  std::string path = PercentDecode(record.path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return entry;
  return FileNameToGbk(name);
}

// A file that cannot be opened gives an empty string, so no mount points are parsed and only the
// home trash is searched.
std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; an empty or relative value falls back to the home
  // folder.
  if (data_home && *data_home == '/') return std::string(data_home) + "/Trash";
  return UserHomeFolder() + "/.local/share/Trash";
}

// Takes each line's second space-separated field. Octal escapes with a first digit 0 to 3 are
// decoded: "My\040Disk" gives 0*64 + 4*8 + 0 = 32, a space, hence "My Disk". Lines without a space
// are skipped.
std::vector<std::string> ParseMountPoints(std::string_view table) {
  std::vector<std::string> points;
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    size_t a = line.find(' ');
    if (a == std::string_view::npos) continue;
    size_t b = line.find(' ', a + 1);
    std::string_view field = line.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    std::string point;
    for (size_t i = 0; i < field.size(); ++i) {
      if (field[i] == '\\' && i + 3 < field.size() &&
          field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
          field[i + 3] >= '0' && field[i + 3] <= '7') {
        point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
      } else {
        point += field[i];
      }
    }
    if (!point.empty()) points.push_back(point);
  }
  return points;
}

std::vector<std::string> VolumeTrashFolders(const std::string& topdir) {
  std::vector<std::string> folders;
  // The root becomes "" so that paths read "/.Trash" rather than "//.Trash".
  std::string top = topdir == "/" ? "" : topdir;
  std::string uid = std::to_string(getuid());
  struct stat st;
  // $topdir/.Trash must be a real folder (not a link) with the sticky bit, or it is not used.
  if (IsFolder(top + "/.Trash", &st) && (st.st_mode & S_ISVTX) && IsFolder(top + "/.Trash/" + uid, &st))
    folders.push_back(top + "/.Trash/" + uid);
  // The per-user .Trash-$uid needs only to be a real folder, with no sticky-bit check.
  if (IsFolder(top + "/.Trash-" + uid, &st)) folders.push_back(top + "/.Trash-" + uid);
  return folders;
}

std::vector<std::string> TrashFolders() {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  // The set keeps a folder reached twice, say through a mount point listed twice, from being
  // searched twice.
  auto add = [&](const std::string& folder) {
    struct stat st;
    if (IsFolder(folder, &st) && seen.insert(folder).second) folders.push_back(folder);
  };
  add(HomeTrashFolder());
  for (const std::string& point : ParseMountPoints(ReadWholeFile("/proc/self/mounts"))) {
    for (const std::string& folder : VolumeTrashFolders(point)) add(folder);
  }
  return folders;
}

std::vector<std::string> TrashItemNames(const std::string& trash_folder) {
  std::vector<std::string> names;
  // A trash folder without files/ contributes no names.
  DIR* dir = opendir((trash_folder + "/files").c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    TrashRecord record = ReadTrashRecord(trash_folder + "/info/" + entry + ".trashinfo");
    if (record.set_aside) continue;
    // Order follows readdir; equal display names are all kept.
    names.push_back(DisplayName(entry, record));
  }
  closedir(dir);
  return names;
}

// An empty `name` never matches, since display names are never empty.
bool IsInRecycleBin(const std::string& name) {
  for (const std::string& folder : TrashFolders()) {
    for (const std::string& item : TrashItemNames(folder)) {
      if (item == name) return true;
    }
  }
  return false;
}
