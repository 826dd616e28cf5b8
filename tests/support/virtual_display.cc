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

// Whether display `n` belongs to a running server: its lock file names a live process. A server
// that was killed leaves its lock file and socket behind; such a number is free again once they are
// removed (the socket would otherwise look ready before the new server has bound it).
bool DisplayInUse(int n, const std::string& socket) {
  std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
  if (!fs::exists(lock) && !fs::exists(socket)) return false;
  pid_t holder = 0;
  std::ifstream(lock) >> holder;
  if (holder > 0 && (kill(holder, 0) == 0 || errno == EPERM)) return true;
  std::error_code ignored;
  fs::remove(lock, ignored);
  fs::remove(socket, ignored);
  return fs::exists(lock) || fs::exists(socket);
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  // Another server may still take a free number first, which the start then shows.
  for (int n = 100 + getpid() % 300, tries = 0; tries < 40; ++n, ++tries) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (DisplayInUse(n, socket)) continue;
    pid_ = SpawnProcess({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                         "-noreset"},
                        "", true);
    if (pid_ <= 0) return;
    // Ready once its socket exists; a server that ended lost the number to another one.
    bool ended = false;
    WaitUntil([&] { return fs::exists(socket) || (ended = WaitProcess(pid_, 0)); }, kWaitBudgetMs);
    if (!ended && fs::exists(socket)) {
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
