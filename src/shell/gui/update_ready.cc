/*
 * Hands a call from a worker to the main loop: Run waits for SetHandler or Close, queues Dispatch
 * as an idle call and waits until finished_ reaches its ticket.
 */
#include "shell/gui/update_ready.h"

#include <glib.h>

void MainThreadCall::SetHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
  changed_.notify_all();
}

void MainThreadCall::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  handler_ = nullptr;
  changed_.notify_all();
}

void MainThreadCall::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || handler_ != nullptr; });
  if (closed_) return;
  // Two workers queued together get tickets 1 and 2 and return when finished_ reaches 1 and 2.
  unsigned long ticket = ++requested_;
  // Always queued: g_main_context_invoke would run it right here while the main loop is idle.
  g_idle_add(&MainThreadCall::Dispatch, this);
  changed_.wait(lock, [&] { return closed_ || finished_ >= ticket; });
}

int MainThreadCall::Dispatch(void* self) {
  auto* call = static_cast<MainThreadCall*>(self);
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(call->mutex_);
    if (call->closed_) return G_SOURCE_REMOVE;
    // The handler runs without the lock, so it may call SetHandler or Close without deadlocking.
    handler = call->handler_;
  }
  if (handler) handler();
  std::lock_guard<std::mutex> lock(call->mutex_);
  ++call->finished_;
  call->changed_.notify_all();
  return G_SOURCE_REMOVE;
}
