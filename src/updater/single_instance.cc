/*
 * Keeps one copy running per title. Acquire holds an exclusive flock on a ".lock" file next to the
 * socket. Under that lock it first tries to send "activate" to an existing socket. If nobody
 * answers, it removes any stale socket file and binds a nonblocking listening socket there. The
 * caller watches listen_fd and calls AcceptActivate for each connection. The destructor closes the
 * socket and unlinks its path only when this copy was listening.
 */
#include "updater/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kActivate[] = "activate";

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL. A path as long as sun_path is therefore refused,
  // and the copy includes that NUL.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Connects to a running copy and asks it to activate; false when none listens.
bool SendActivate(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A failed connect, which happens when no socket file exists or nobody listens, or a short write
  // both count as "none listens".
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              write(fd, kActivate, sizeof kActivate - 1) == static_cast<ssize_t>(sizeof kActivate - 1);
  close(fd);
  return sent;
}

// A folder that only this user can enter.
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  // lstat is used so that a symbolic link standing in for the folder fails the directory test.
  // Mode & 077 rules out any group or other access.
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(std::string title) : title_(std::move(title)) {}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(path_.c_str());
  }
}

std::string SingleInstance::SocketPath(const std::string& title) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    folder = runtime;
  } else {
    folder = "/tmp/quizhost-" + std::to_string(getuid());
    // The mkdir result is ignored. A folder that already exists with the wrong owner or mode is
    // caught by Acquire's IsPrivateFolder check.
    mkdir(folder.c_str(), 0700);
  }
  std::string name;
  // Slashes become underscores so a title cannot add path components; "A/B" gives
  // "quizhost-A_B.sock".
  for (char c : title) name.push_back(c == '/' ? '_' : c);
  return folder + "/quizhost-" + name + ".sock";
}

bool SingleInstance::Acquire() {
  path_ = SocketPath(title_);
  std::string folder = path_.substr(0, path_.rfind('/'));
  // Without a private folder the guard is left out rather than the program.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr && !IsPrivateFolder(folder)) return true;
  // Two copies started at the same moment must not both take the socket.
  int lock = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return true;
  // Blocks until another starting copy has finished its probe and bind. This stops two copies from
  // both finding no listener.
  flock(lock, LOCK_EX);
  bool first = !SendActivate(path_);
  if (first) {
    unlink(path_.c_str());  // left behind by a copy that did not end cleanly
    sockaddr_un address;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && FillAddress(path_, &address) &&
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
      listen_fd_ = fd;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  // Closing the descriptor releases the lock. The lock file itself stays in place.
  close(lock);
  return first;
}

bool SingleInstance::AcceptActivate() {
  // The listener is nonblocking, so this returns -1 at once when no connection is pending.
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16] = {};
  pollfd ready{fd, POLLIN, 0};
  // Waits at most one second for data and reads at most 15 bytes into a zeroed buffer, so strcmp
  // always finds a terminator. Exactly the 8 bytes of "activate" are accepted.
  ssize_t n = poll(&ready, 1, 1000) > 0 ? read(fd, buffer, sizeof buffer - 1) : -1;
  close(fd);
  return n == static_cast<ssize_t>(sizeof kActivate - 1) && std::strcmp(buffer, kActivate) == 0;
}
