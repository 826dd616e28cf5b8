// Waits of the tests. A test waits for the event it needs (a log line, a window, a file, a socket)
// by polling for it within one generous budget, never for a fixed time; a wait that fails says what
// it waited for and what it saw last.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The budget of every wait for an event. Generous, since a loaded machine is slow, and spent only
// when the event does not come.
inline constexpr int kWaitBudgetMs = 90000;

// Polls `done` every `step_ms` until it holds or `timeout_ms` has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = kWaitBudgetMs, int step_ms = 50);

// WaitUntil as an assertion: on failure the message names `what` was awaited, for how long, and
// what `seen` reported after the last poll (a log, a window list, a folder listing, ...).
testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& done,
                                 const std::function<std::string()>& seen = nullptr,
                                 int timeout_ms = kWaitBudgetMs, int step_ms = 50);
