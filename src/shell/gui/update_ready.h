// Runs the main window's update-ready handler on the main thread for the update worker, which waits
// until the handler has returned; once the window has gone, nobody waits any more.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class MainThreadCall {
 public:
  // Main thread: the handler to run; an empty one ends the calls (waiting callers return).
  void SetHandler(std::function<void()> handler);
  // Any other thread: runs the handler in the main loop and returns when it has run, or at once
  // when there is no handler.
  void Run();

 private:
  static int Dispatch(void* self);

  std::mutex mutex_;
  std::condition_variable done_;
  std::function<void()> handler_;
  unsigned long requested_ = 0;  // calls asked for
  unsigned long finished_ = 0;   // calls run, or dropped because the handler went away
};
