// Runs the main window's update-ready handler on the main thread for the update worker, which waits
// until the handler has returned. A worker that comes before the window exists waits for it; once
// the window has gone, nobody waits any more.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class MainThreadCall {
 public:
  // Main thread: the window's handler; a worker already waiting is served now.
  void SetHandler(std::function<void()> handler);
  // Main thread: the window has gone; waiting and later callers return without a call.
  void Close();
  // Any other thread: runs the handler in the main loop and returns when it has run.
  void Run();

 private:
  static int Dispatch(void* self);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> handler_;
  bool closed_ = false;
  unsigned long requested_ = 0;  // calls asked for
  unsigned long finished_ = 0;   // calls run
};
