#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Keeps `fd` only when it is a regular file.
int KeepRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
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
  fd_ = KeepRegular(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int OpenRegularNoFollow(const std::string& path, int flags, unsigned mode) {
  return KeepRegular(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

std::string RegularFile::name() const {
  return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : std::string();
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
    ssize_t n = read(file.fd(), buffer, sizeof buffer);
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
