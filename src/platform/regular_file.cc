/*
 * Opens paths for reading only when they turn out to be regular files, and never waits on a FIFO.
 * KeepRegular checks the descriptor after each open and closes it when the target is not a regular
 * file. RegularFile owns the descriptor and closes it when destroyed. ReadRegularFile reads
 * through that descriptor with ReadWhole, starting from the size fstat reports.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_whole.h"

namespace {

// Keeps `fd` only when it is a regular file.
int KeepRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, so that close cannot overwrite it and the caller's errno reports the
    // non-regular case.
    errno = EINVAL;
    return -1;
  }
  // Regular files ignore the flag; cleared so that the descriptor reads like any other.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
  handle_ = KeepRegular(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int OpenRegularNoFollow(const std::string& path, int flags, unsigned mode) {
  // O_NOFOLLOW makes a symbolic link in the last component fail the open, so a link's target is
  // never opened or created.
  return KeepRegular(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
}

RegularFile::~RegularFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::string RegularFile::name() const {
  return handle_ >= 0 ? "/proc/self/fd/" + std::to_string(handle_) : std::string();
}

std::uint64_t RegularFile::size() const {
  struct stat st;
  // Returns 0 when the file is closed or fstat fails; ReadWhole then sizes its buffer as if
  // nothing were recorded.
  return handle_ >= 0 && fstat(static_cast<int>(handle_), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::size_t RegularFile::readAt(std::uint64_t offset, std::size_t size, char* out) const {
  std::size_t got = 0;
  while (handle_ >= 0 && got < size) {
    ssize_t n = pread(static_cast<int>(handle_), out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 (end of file) or any other error stops the loop, leaving the count short.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* data, bool* complete) {
  // Cleared first, so a failed open leaves `data` empty.
  data->clear();
  if (complete) *complete = true;
  RegularFile file(path);
  if (!file.isOpen()) return false;
  const int fd = static_cast<int>(file.handle_);
  // Interrupted reads are retried; any other error returns -1, on which ReadWhole clears `data`.
  return ReadWhole(file.size(), limit, data, complete, [fd](char* buffer, std::size_t room) -> long long {
    for (;;) {
      ssize_t n = read(fd, buffer, room);
      if (n >= 0 || errno != EINTR) return n;
    }
  });
}
