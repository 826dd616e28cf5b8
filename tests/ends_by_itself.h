// Runs a piece of work in a child process, for calls that must never block on what the file system
// holds (a FIFO where a file is expected). A blocked call would hang the test program for good; the
// child is killed instead after a generous grace period, and the test fails.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <optional>

// The child's exit status (`work`'s result, 0..255), or nothing when the work did not end within
// `seconds` or the child died otherwise.
inline std::optional<int> EndsByItself(const std::function<int()>& work, int seconds = 30) {
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    int code = 255;
    try {
      code = work();
    } catch (...) {
      code = 254;
    }
    _exit(code);
  }
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 20) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}
