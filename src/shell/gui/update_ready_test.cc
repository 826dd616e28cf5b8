/*
 * Tests MainThreadCall across threads: a worker calls Run, which posts work to the default GLib
 * main context and blocks, while the test thread pumps that context so the handler runs there. The
 * three cases check that Run returns only after the handler has finished on the main thread, that
 * a Run started before SetHandler keeps waiting for a handler, and that Close releases a blocked
 * Run without the handler ever running.
 */
#include "shell/gui/update_ready.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs the default main loop until `done` or a time limit.
void RunLoopUntil(const std::function<bool()>& done) {
  // Ten seconds of monotonic time in microseconds; each iteration is non-blocking (FALSE), so
  // done() is polled between iterations.
  gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThreadCallTest, HandlerRunsOnTheMainThreadWhileTheWorkerWaits) {
  MainThreadCall call;
  std::thread::id main_id = std::this_thread::get_id(), ran_on;
  std::atomic<bool> worker_returned{false};
  bool returned_before_handler = false;
  call.SetHandler([&] {
    ran_on = std::this_thread::get_id();
    // Read inside the handler: the worker must still be blocked in Run at this point, so this
    // stays false.
    returned_before_handler = worker_returned;
  });
  std::thread worker([&] {
    call.Run();
    worker_returned = true;
  });
  RunLoopUntil([&] { return worker_returned.load(); });
  worker.join();
  EXPECT_EQ(ran_on, main_id);
  EXPECT_FALSE(returned_before_handler);
}

TEST(MainThreadCallTest, WorkerBeforeTheWindowWaitsForIt) {
  MainThreadCall call;
  std::atomic<bool> worker_returned{false};
  std::thread worker([&] {
    call.Run();
    worker_returned = true;
  });
  // Gives the worker time to reach Run and post its work before the context is pumped once with no
  // handler set.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(worker_returned) << "returned without a window";
  int runs = 0;
  call.SetHandler([&] { ++runs; });
  RunLoopUntil([&] { return worker_returned.load(); });
  worker.join();
  EXPECT_EQ(runs, 1);
}

TEST(MainThreadCallTest, WorkerIsReleasedWhenTheWindowGoes) {
  MainThreadCall call;
  int runs = 0;
  call.SetHandler([&] { ++runs; });
  std::atomic<bool> worker_returned{false};
  std::thread worker([&] {
    call.Run();  // nobody runs the main loop
    worker_returned = true;
  });
  while (g_main_context_pending(nullptr) == FALSE) std::this_thread::yield();
  call.Close();
  worker.join();
  EXPECT_TRUE(worker_returned);
  // Draining the source that Run posted must not call the handler once Close has run, as runs
  // shows.
  RunLoopUntil([] { return g_main_context_pending(nullptr) == FALSE; });
  EXPECT_EQ(runs, 0);
  call.Run();  // closed: returns at once
}

}  // namespace
