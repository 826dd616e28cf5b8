// Opening a file that a candidate or a criteria file names. Such a path may hold anything: a FIFO or
// a device would block an open or a read for ever. These helpers open a path only when it is a
// regular file, and the open itself never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file held open for reading. When the path is not a regular file (or cannot be read),
// the object holds nothing.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool isOpen() const { return handle_ >= 0; }
  // The file's size in bytes.
  std::uint64_t size() const;
  // Reads up to `size` bytes at `offset` into `out`; the count read, short at the end of the file or
  // on a read error.
  std::size_t readAt(std::uint64_t offset, std::size_t size, char* out) const;
  // A name of this very file for libraries that open files by name: whatever is put at the original
  // path afterwards (a FIFO, say) is never reached through it. Empty when nothing is open.
  std::string name() const;

 private:
  friend bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* data, bool* complete);
  std::intptr_t handle_ = -1;  // the system's handle of the open file
};

// Whether `path` (after symbolic links) is a regular file.
bool IsRegularFile(const std::string& path);

// The first `limit` bytes of the regular file at `path`; false (with `data` empty) when the path
// is not a regular file or cannot be read. `complete` tells whether the file ended within `limit`.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* data, bool* complete = nullptr);
