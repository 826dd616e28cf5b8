// One running copy per user and window title. The first copy listens on a Unix-domain socket named
// after the title in the user's runtime folder; a later copy connects, sends "activate" and gives
// way, and the first copy raises its window.
#pragma once

#include <string>

class SingleInstance {
 public:
  explicit SingleInstance(std::string title);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another copy runs (it has been sent "activate"); true otherwise. The first copy
  // listens unless the socket cannot be made, in which case it runs without the guard.
  bool Acquire();
  // The listening socket of the first copy (-1 otherwise), to watch for incoming requests.
  int listen_fd() const { return listen_fd_; }
  // Takes one pending request; true when it asked to activate.
  bool AcceptActivate();

  // Where the socket of `title` lives: $XDG_RUNTIME_DIR, else a private folder below /tmp.
  static std::string SocketPath(const std::string& title);

 private:
  std::string title_;
  std::string path_;
  int listen_fd_ = -1;
};
