/*
 * Gives each office a private folder in the temporary directory, named after the creating
 * process's id, with a "pipes" file listing the socket paths that office listens on. Paths come
 * from the accept name before the office starts, or from matching its open socket inodes against
 * its /proc unix socket table. Removing a folder unlinks the recorded sockets first, then deletes
 * the tree. RemoveOfficeLeftovers does this for each such folder whose owner is gone.
 */
#include "platform/office_leftovers.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

const char kFolderPrefix[] = "quizhost-office-";
const char kPipeRecord[] = "pipes";

// On any error from the standard lookup this falls back to /tmp, so folder creation and the
// leftover scan still look in the same place.
fs::path TemporaryFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : base;
}

// The owner's process id in a folder name quizhost-office-<pid>-XXXXXX; 0 when it is not one.
long FolderOwner(const std::string& name) {
  if (name.rfind(kFolderPrefix, 0) != 0) return 0;
  // sizeof counts the terminating NUL, so this points just past the prefix:
  // "quizhost-office-1234-abcdef" gives 1234, while "quizhost-office-notapid" leaves end at digits
  // and gives 0.
  const char* digits = name.c_str() + sizeof kFolderPrefix - 1;
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  return end != digits && *end == '-' && pid > 0 ? pid : 0;
}

// Append mode lets successive calls add to the record; an empty set creates no file.
void AppendRecord(const std::string& folder, const std::set<std::string>& paths) {
  if (paths.empty()) return;
  std::ofstream out(fs::path(folder) / kPipeRecord, std::ios::app);
  for (const std::string& path : paths) out << path << "\n";
}

// The inodes of the sockets the process holds open.
std::set<std::string> SocketInodes(int pid) {
  std::set<std::string> inodes;
  std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fd_dir.c_str());
  if (dir == nullptr) return inodes;
  while (dirent* entry = readdir(dir)) {
    char target[128];
    ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    std::string link(target, static_cast<size_t>(n));
    // A socket descriptor links to "socket:[<inode>]", and the substring drops the 8-character
    // prefix and the closing bracket, so "socket:[4711]" yields "4711"; entries such as "." and
    // ".." are not links, fail readlinkat and are skipped.
    if (link.rfind("socket:[", 0) == 0 && link.back() == ']') inodes.insert(link.substr(8, link.size() - 9));
  }
  closedir(dir);
  return inodes;
}

}  // namespace

std::string MakeOfficeFolder(std::string* error) {
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created folder's path.
  std::string pattern = (TemporaryFolder() / (kFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot create a private folder for the office";
    return "";
  }
  return pattern;
}

void RecordOfficePipe(const std::string& folder, const std::string& accept_pipe) {
  // LibreOffice makes the pipe NAME as /tmp/OSL_PIPE_<user id>_NAME.
  AppendRecord(folder, {"/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + accept_pipe});
}

void RecordOfficePipes(const std::string& folder, int office_pid) {
  // The bound paths of the office's own sockets, as its network namespace lists them.
  std::set<std::string> inodes = SocketInodes(office_pid);
  // Columns are Num, RefCount, Protocol, Flags, Type, St, Inode, Path; an unbound socket has no
  // path, so its eight-field read fails and the line is skipped.
  std::ifstream table("/proc/" + std::to_string(office_pid) + "/net/unix");
  std::set<std::string> paths;
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, path;
    if (!(fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
    if (path[0] == '/' && inodes.count(inode)) paths.insert(path);
  }
  AppendRecord(folder, paths);
}

void RemoveRecordedOfficePipes(const std::string& folder) {
  fs::path record = fs::path(folder) / kPipeRecord;
  std::ifstream in(record);
  std::string path;
  while (std::getline(in, path)) {
    // lstat does not follow a symlink at a recorded path, so only the entry itself is checked.
    struct stat info;
    // Only a socket of ours: a record never makes us remove anything else.
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid()) unlink(path.c_str());
  }
  std::error_code ignored;
  fs::remove(record, ignored);
}

void RemoveOfficeFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Pipes go first because the record lives inside the folder that remove_all deletes next.
  RemoveRecordedOfficePipes(folder);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

int RemoveOfficeLeftovers() {
  int removed = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(TemporaryFolder(), ec)) {
    long owner = FolderOwner(entry.path().filename().string());
    // Names that are not office folders give 0, and this process's own folder is skipped because
    // its pid is alive.
    if (owner == 0 || ProcessIsAlive(static_cast<pid_t>(owner))) continue;
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
    RemoveOfficeFolder(entry.path().string());
    ++removed;
  }
  return removed;
}
