// The update worker's "update ready" message: delivered to the main window on the main thread, with
// the worker waiting until the window has handled it. A message that comes before the window exists
// waits for it; once the shell is shutting down, nobody waits any more.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class UpdateReadyChannel {
 public:
  using Handler = std::function<void()>;

  // Worker thread: returns when the handler has run, or at shutdown.
  void Notify();
  // Main thread: the window's handler; a waiting message is handled now.
  void Attach(Handler handler);
  // Main thread: the window is going away.
  void Detach();
  // Main thread: releases every waiting worker; later messages are dropped.
  void Shutdown();

 private:
  static int Dispatch(void* self);
  void DispatchOnMainThread();

  std::mutex mutex_;
  std::condition_variable handled_;
  Handler handler_;
  bool pending_ = false;
  bool shut_down_ = false;
  bool dispatching_ = false;
};
