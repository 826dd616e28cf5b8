/*
 * Implements the single-instance handshake over a Unix-domain stream socket and the
 * installation-wide advisory lock. InstanceSocketPath picks a path in a folder it has checked.
 * InstanceListener binds there only after a probe finds no live owner, and it compares what one
 * connection sends with the fixed word that ActivateInstanceAt sends. InstallationLock holds an
 * flock for its lifetime and stores the socket path in the locked file, where HolderSocket reads
 * it back. Both classes keep -1 in fd_ when idle, so close and release may be called repeatedly.
 */
#include "platform/single_instance.h"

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

// A folder that only the current user can use: existing, owned by us, not open to others.
bool PrivateFolder(const std::string& folder, bool create) {
  // A failed mkdir (for example, because the folder already exists) is ignored; the lstat checks
  // decide. lstat does not follow links, so a symbolic link in the folder's place fails S_ISDIR.
  if (create) mkdir(folder.c_str(), 0700);
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Only the group and other write bits (022) are refused; read and search access by others
  // passes.
  return st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // At least one zeroed byte must remain in sun_path, so with Linux's 108-byte sun_path the path
  // can have at most 107 characters.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // This fails when the socket file is missing or nobody listens on it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string InstanceSocketPath(const std::string& name) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    folder = runtime;
    if (!PrivateFolder(folder, false)) return "";
  } else {
    folder = "/tmp/quizhost-" + std::to_string(geteuid());
    if (!PrivateFolder(folder, true)) return "";
  }
  std::string path = folder + "/" + name + ".sock";
  // This uses the same length limit as FillAddress, so any path returned here can also be bound
  // and connected.
  return path.size() < sizeof(sockaddr_un::sun_path) ? path : "";
}

bool ActivateRunningInstance(const std::string& name) { return ActivateInstanceAt(InstanceSocketPath(name)); }

bool ActivateInstanceAt(const std::string& socket_path) {
  int fd = ConnectTo(socket_path);
  if (fd < 0) return false;
  // Only the eight letters are sent, without the terminating zero. MSG_NOSIGNAL keeps a peer that
  // closed early from raising SIGPIPE. Only a complete send counts.
  bool sent = send(fd, kActivate, sizeof kActivate - 1, MSG_NOSIGNAL) ==
              static_cast<ssize_t>(sizeof kActivate - 1);
  ::close(fd);
  return sent;
}

InstanceListener::~InstanceListener() { close(); }

bool InstanceListener::listen(const std::string& name) {
  close();
  std::string path = InstanceSocketPath(name);
  sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  // A socket file that nobody answers on is left from a run that ended abnormally.
  if (int fd = ConnectTo(path); fd >= 0) {
    ::close(fd);
    return false;
  }
  // bind fails if any file exists at the path, so the stale one must go first.
  unlink(path.c_str());
  // Non-blocking, so an accept4 on fd_ from the event loop returns at once when nothing is
  // pending.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The path is kept so that close unlinks only a socket file this object bound.
  path_ = path;
  return true;
}

bool InstanceListener::acceptActivation() {
  if (fd_ < 0) return false;
  int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return false;
  // The buffer is one byte larger than the word and starts zeroed.
  char buffer[sizeof kActivate] = {};
  size_t got = 0;
  pollfd waiter{peer, POLLIN, 0};
  // Each wait lasts at most 500 ms. Only the first eight bytes are ever read, so bytes after them
  // do not affect the result.
  while (got < sizeof kActivate - 1 && poll(&waiter, 1, 500) == 1) {
    ssize_t n = recv(peer, buffer + got, sizeof kActivate - 1 - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(peer);
  return got == sizeof kActivate - 1 && std::memcmp(buffer, kActivate, got) == 0;
}

void InstanceListener::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
  path_.clear();
}

InstallationLock::~InstallationLock() { release(); }

InstallationLock::Result InstallationLock::acquire(const std::string& lock_path) {
  release();
  // O_NOFOLLOW refuses a symbolic link at the lock path.
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return kUnavailable;
  // The call is retried on EINTR. EWOULDBLOCK means another open file holds the lock.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? kHeldElsewhere : kUnavailable;
  }
  fd_ = fd;
  return kAcquired;
}

void InstallationLock::recordSocket(const std::string& socket_path) {
  if (fd_ < 0) return;
  // Truncating first keeps the tail of a longer earlier path from surviving a shorter write.
  if (ftruncate(fd_, 0) != 0) return;
  // A short write leaves a path that connects nowhere: a later start then just ends.
  if (pwrite(fd_, socket_path.data(), socket_path.size(), 0) < 0) return;
}

std::string InstallationLock::HolderSocket(const std::string& lock_path) {
  int fd = open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  // Longer contents come back cut to the size of sun_path (108 bytes), which FillAddress then
  // rejects.
  char buffer[sizeof(sockaddr_un::sun_path)];
  ssize_t n = read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void InstallationLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the lock; the file stays for the next holder
  fd_ = -1;
}
