#include "shell/gui/update_ready.h"

#include <glib.h>

void UpdateReadyChannel::Notify() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (shut_down_) return;
  pending_ = true;
  g_main_context_invoke(nullptr, reinterpret_cast<GSourceFunc>(&UpdateReadyChannel::Dispatch), this);
  handled_.wait(lock, [this] { return !pending_ || shut_down_; });
}

void UpdateReadyChannel::Attach(Handler handler) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  DispatchOnMainThread();
}

void UpdateReadyChannel::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = nullptr;
}

void UpdateReadyChannel::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  shut_down_ = true;
  handler_ = nullptr;
  handled_.notify_all();
}

int UpdateReadyChannel::Dispatch(void* self) {
  static_cast<UpdateReadyChannel*>(self)->DispatchOnMainThread();
  return G_SOURCE_REMOVE;
}

void UpdateReadyChannel::DispatchOnMainThread() {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a window the message stays pending until Attach; a nested main loop (the question's
    // own box) must not handle it a second time.
    if (!pending_ || !handler_ || dispatching_) return;
    handler = handler_;
    dispatching_ = true;
  }
  handler();
  std::lock_guard<std::mutex> lock(mutex_);
  dispatching_ = false;
  pending_ = false;
  handled_.notify_all();
}
