/*
 * Polls a condition on the steady clock until it holds or a deadline passes; WaitFor turns that
 * poll into a gtest assertion whose failure gives the time waited and the caller's last
 * observation.
 */
#include "support/wait.h"

#include <chrono>
#include <thread>

bool WaitUntil(const std::function<bool()>& done, int timeout_ms, int step_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
  // One more check after the deadline, so an event that arrives during the final sleep still
  // counts; with a timeout of 0, done runs exactly once.
  return done();
}

testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& done,
                                 const std::function<std::string()>& seen, int timeout_ms, int step_ms) {
  auto start = std::chrono::steady_clock::now();
  if (WaitUntil(done, timeout_ms, step_ms)) return testing::AssertionSuccess();
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "waited " << waited.count() << " ms for " << what;
  if (seen) failure << "; last seen:\n" << seen();
  return failure;
}
