#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFile::RegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  // Regular files ignore the flag; cleared so that the descriptor reads like any other.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd;
}

RegularFile::~RegularFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::string RegularFile::name() const {
  return handle_ >= 0 ? "/proc/self/fd/" + std::to_string(handle_) : std::string();
}

std::uint64_t RegularFile::size() const {
  struct stat st;
  return handle_ >= 0 && fstat(static_cast<int>(handle_), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::size_t RegularFile::readAt(std::uint64_t offset, std::size_t size, char* out) const {
  std::size_t got = 0;
  while (handle_ >= 0 && got < size) {
    ssize_t n = pread(static_cast<int>(handle_), out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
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
  data->clear();
  if (complete) *complete = true;
  RegularFile file(path);
  if (!file.isOpen()) return false;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(static_cast<int>(file.handle_), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      data->clear();
      return false;
    }
    if (n == 0) break;
    std::size_t room = limit - data->size();
    if (static_cast<std::size_t>(n) > room) {
      data->append(buffer, room);
      if (complete) *complete = false;
      break;
    }
    data->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}
