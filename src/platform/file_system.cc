/*
 * Implements the platform file helpers on POSIX calls: locating the installation, existence
 * checks, real paths, temporary folders, file stamps, atomic replacement and an flock-based writer
 * lock. ReplaceFileAtomically writes through WriteAllToFd into a sibling temporary file and
 * renames it over the target. FileLock holds its descriptor, and so its lock, for its lifetime.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/fd_write.h"
#include "platform/program_name.h"

namespace {

// Length limit applied only by PathExists.
constexpr size_t kMaxPath = 259;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::string InstallDir() {
  // The override has trailing slashes stripped except for a lone "/", so "/opt/quizhost/" gives
  // "/opt/quizhost".
  if (const char* dir = std::getenv("QUIZHOST_INSTALL_DIR"); dir != nullptr && *dir != '\0') {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  // An executable path without a slash yields an empty folder.
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

bool PathExists(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  std::string copy = path;
  while (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  struct stat st;
  // lstat does not follow a final symbolic link, so a dangling link still counts as existing.
  return lstat(copy.c_str(), &st) == 0;
}

std::string RealPath(const std::string& path) {
  std::string resolved;
  // realpath with a null buffer allocates the result, which is freed here; on failure the string
  // stays empty.
  if (char* real = realpath(path.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  return resolved;
}

std::string LibraryFileName(const std::string& path) { return path; }

std::string MakeTemporaryFolder(const std::string& prefix) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  // Falls back to /tmp when the system's temporary folder cannot be found.
  if (error) folder = "/tmp";
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  // mkdtemp rewrites the six X characters in place, so on success `pattern` holds the created
  // path.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool ReadFileStamp(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  stamp->regular = S_ISREG(st.st_mode);
  stamp->device = static_cast<std::uint64_t>(st.st_dev);
  stamp->inode = static_cast<std::uint64_t>(st.st_ino);
  stamp->size = static_cast<std::uint64_t>(st.st_size);
  stamp->modified_ns = Nanoseconds(st.st_mtim);
  stamp->changed_ns = Nanoseconds(st.st_ctim);
  return true;
}

std::int64_t WallClockNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool ReplaceFileAtomically(const std::string& target, const std::string& data) {
  mode_t mode = 0;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. New files
    // then get 0666 minus the mask, for example 0644 under umask 022.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = target + ".XXXXXX";
  // The temporary file is created beside the target so the rename stays within one file system.
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAllToFd(fd, data.data(), data.size());
  // fchmod is needed because mkstemp creates the file with 0600. fsync puts the data on disk
  // before the rename makes it visible.
  ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // close is called even after a failed write, and its own failure also fails the replacement.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
  // Any failure removes the temporary file and leaves the target untouched.
  unlink(temp.c_str());
  return false;
}

FileLock::FileLock(const std::string& lock_path) {
  // O_NOFOLLOW refuses a lock path that is a symbolic link; O_CLOEXEC keeps the descriptor out of
  // child processes.
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // flock blocks until the lock is free, and an interrupted wait is retried.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  handle_ = fd;
}

FileLock::~FileLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing releases the lock
}

void RemoveFolderTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
