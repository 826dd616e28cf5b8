/*
 * Loops write() until the whole buffer is out, retrying on EINTR and moving past short writes.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>

bool WriteAllToFd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
