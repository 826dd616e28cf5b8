#include "support/virtual_display.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

std::string LockFile(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

// The process named by display `n`'s lock file, 0 when there is none. The server writes its pid
// into a temporary file and links it into place, so a lock file that exists is complete.
pid_t LockHolder(int n) {
  pid_t holder = 0;
  std::ifstream(LockFile(n)) >> holder;
  return holder;
}

// Whether display `n` belongs to a running server: its lock file names a live process. A server
// that was killed leaves its lock file and socket behind; such a number is free again once they are
// removed (the socket would otherwise look ready before the new server has bound it).
bool DisplayInUse(int n, const std::string& socket) {
  const std::string lock = LockFile(n);
  if (!fs::exists(lock) && !fs::exists(socket)) return false;
  pid_t holder = LockHolder(n);
  if (holder > 0 && (kill(holder, 0) == 0 || errno == EPERM)) return true;
  std::error_code ignored;
  fs::remove(lock, ignored);
  fs::remove(socket, ignored);
  return fs::exists(lock) || fs::exists(socket);
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  // Two test programs (or two threads) may pick the same free number at once. Both servers start;
  // the one that loses finds the lock taken and ends, but the winner's socket appears all the same.
  // So a number is ours only when its lock file names our own server.
  for (int n = 100 + getpid() % 300, tries = 0; tries < 40; ++n, ++tries) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (DisplayInUse(n, socket)) continue;
    pid_ = SpawnProcess({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                         "-noreset"},
                        "", true);
    if (pid_ <= 0) return;
    bool ended = false;
    pid_t holder = 0;
    WaitUntil([&] {
      if ((ended = WaitProcess(pid_, 0))) return true;
      holder = LockHolder(n);
      if (holder > 0 && holder != pid_) return true;  // another server has the number
      return holder == pid_ && fs::exists(socket);
    }, kWaitBudgetMs);
    if (!ended && holder == pid_ && fs::exists(socket)) {
      name_ = ":" + std::to_string(n);
      return;
    }
    if (!ended) KillProcess(pid_);
    pid_ = -1;
  }
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  // Ended with SIGTERM, the server removes its socket and lock file; a killed one leaves them.
  kill(pid_, SIGTERM);
  if (!WaitProcess(pid_, 5000)) KillProcess(pid_);
}
