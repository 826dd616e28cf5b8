// One running copy of a program per user and window title. The first copy listens on a Unix-domain
// socket named after the title in a folder only the user can enter; a later start connects, sends
// "activate" and ends, and the first copy brings its window to the front.
#pragma once

#include <string>

// The socket's path: $XDG_RUNTIME_DIR/<name>.sock, or /tmp/quizhost-<uid>/<name>.sock when that
// variable is unset. "" when no private folder can be had or the path would be too long.
std::string InstanceSocketPath(const std::string& name);

// Sends "activate" to a running instance; true when one accepted it.
bool ActivateRunningInstance(const std::string& name);
// The same through the socket at `socket_path`.
bool ActivateInstanceAt(const std::string& socket_path);

// One running copy per installation folder as well, whatever runtime folder each copy uses: an
// exclusive advisory lock on a file inside the installation, held for the life of the object (the
// descriptor is not inherited, so the servers never hold it; the kernel drops it when the holder
// ends, even by SIGKILL). The holder records its instance socket in the file, so that a later start
// can bring the running window to the front.
class InstallationLock {
 public:
  enum Result { kAcquired, kHeldElsewhere, kUnavailable };

  InstallationLock() = default;
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // kUnavailable when the file cannot be opened or locked at all (a read-only installation).
  Result acquire(const std::string& lock_path);
  // Writes `socket_path` into the held file.
  void recordSocket(const std::string& socket_path);
  // The socket path the holder of `lock_path` recorded ("" when none).
  static std::string HolderSocket(const std::string& lock_path);
  void release();

 private:
  int fd_ = -1;
};

class InstanceListener {
 public:
  InstanceListener() = default;
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Starts listening, replacing a socket file that no process answers on. False when the socket
  // cannot be created (the shell then runs without the single-instance test).
  bool listen(const std::string& name);
  // The listening descriptor for the caller's event loop; -1 when not listening.
  int fd() const { return fd_; }
  // Accepts one pending connection and reports whether it asked for activation. Never blocks for
  // long: a peer that sends nothing is dropped after a short wait.
  bool acceptActivation();
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};
