// Files and folders as the portable layers need them, in the system's own terms: paths are strings,
// times and sizes plain integers.
#pragma once

#include <cstdint>
#include <string>

// Folder of the running program, without a trailing separator. The environment variable
// QUIZHOST_INSTALL_DIR, when set and non-empty, takes its place (tests and tools use it to point the
// system at another installation).
std::string InstallDir();

// Whether a file or folder exists at `path`; trailing separators are ignored and paths longer than
// 259 bytes are rejected.
bool PathExists(const std::string& path);

// `path` made absolute with every symbolic link resolved; empty when it does not exist.
std::string RealPath(const std::string& path);

// Creates a new folder of a unique name starting with `prefix` in the system's temporary folder and
// returns its path; empty when none could be created.
std::string MakeTemporaryFolder(const std::string& prefix);

// Removes the folder `path` with everything in it, as far as it can; nothing when it does not exist.
void RemoveFolderTree(const std::string& path);

// What tells one version of a file from another: its identity, size and times (nanoseconds since
// the epoch). A file rewritten in place keeps its identity but not its times.
struct FileStamp {
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // the last change of the contents or of the attributes
  bool operator==(const FileStamp&) const = default;
};
// The stamp of what `path` names (after symbolic links); false when nothing can be examined there.
bool ReadFileStamp(const std::string& path, FileStamp* stamp);

// `path` as the file name the C libraries of the core (libzip) take: the system's text on Linux,
// UTF-8 on Windows, where libzip turns names from UTF-8 into UTF-16.
std::string LibraryFileName(const std::string& path);

// The wall clock, in nanoseconds since the epoch.
std::int64_t WallClockNanoseconds();

// Replaces `target` by `data` through a temporary file in the same folder and a rename, so that a
// reader sees the old file or the new one, never a part. An existing file's permissions are kept.
bool ReplaceFileAtomically(const std::string& target, const std::string& data);

// An exclusive advisory lock on the file `lock_path` (created when missing), held for the object's
// life, so that writers in other processes wait for each other. Waits for the lock; a file that
// cannot be created gives no lock (and the caller's write fails on its own).
class FileLock {
 public:
  explicit FileLock(const std::string& lock_path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::intptr_t handle_ = -1;
};
