#include "shell/gui/update_ready.h"

#include <glib.h>

void MainThreadCall::SetHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
  if (!handler_) {
    finished_ = requested_;
    done_.notify_all();
  }
}

void MainThreadCall::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!handler_) return;
  unsigned long ticket = ++requested_;
  // Always queued: g_main_context_invoke would run it right here while the main loop is idle.
  g_idle_add(&MainThreadCall::Dispatch, this);
  done_.wait(lock, [&] { return finished_ >= ticket; });
}

int MainThreadCall::Dispatch(void* self) {
  auto* call = static_cast<MainThreadCall*>(self);
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(call->mutex_);
    if (call->finished_ >= call->requested_) return G_SOURCE_REMOVE;  // dropped meanwhile
    handler = call->handler_;
  }
  if (handler) handler();
  std::lock_guard<std::mutex> lock(call->mutex_);
  ++call->finished_;
  call->done_.notify_all();
  return G_SOURCE_REMOVE;
}
