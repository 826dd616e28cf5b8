#include "support/virtual_display.h"

#include <unistd.h>

#include <filesystem>

#include "platform/process.h"
#include "support/wait.h"

namespace fs = std::filesystem;

VirtualDisplay::VirtualDisplay() {
  // A display number is free when neither its socket nor its lock file exists; another server may
  // still take it first, which the start then shows.
  for (int n = 100 + getpid() % 300, tries = 0; tries < 40; ++n, ++tries) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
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
  if (pid_ > 0) KillProcess(pid_);
}
