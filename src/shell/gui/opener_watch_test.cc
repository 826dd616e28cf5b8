#include "shell/gui/opener_watch.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenerWatch, Verdicts) {
  struct Case {
    OpenerProgress progress;
    OpenerVerdict expected;
  } cases[] = {
      {{.started = false, .limit_ms = 1000}, OpenerVerdict::kNoProgram},
      {{.exited = true, .exit_status = 3, .elapsed_ms = 250, .limit_ms = 1000}, OpenerVerdict::kNoProgram},
      {{.exited = true, .exit_status = 1, .elapsed_ms = 250, .limit_ms = 1000}, OpenerVerdict::kFailed},
      {{.exited = true, .exit_status = -1, .elapsed_ms = 250, .limit_ms = 1000}, OpenerVerdict::kFailed},
      // Handed to a running editor: its window may still come.
      {{.exited = true, .exit_status = 0, .elapsed_ms = 250, .limit_ms = 1000}, OpenerVerdict::kWaiting},
      {{.exited = true, .exit_status = 0, .elapsed_ms = 1000, .limit_ms = 1000}, OpenerVerdict::kNoWindow},
      {{.elapsed_ms = 750, .limit_ms = 1000}, OpenerVerdict::kWaiting},
      {{.elapsed_ms = 1000, .limit_ms = 1000}, OpenerVerdict::kNoWindow},
      // A new window without the file's name: the editor asks something first, which the message
      // says once the time is up.
      {{.other_window_shown = true, .elapsed_ms = 750, .limit_ms = 1000}, OpenerVerdict::kWaiting},
      {{.other_window_shown = true, .elapsed_ms = 1000, .limit_ms = 1000}, OpenerVerdict::kEditorAsks},
      {{.exited = true, .exit_status = 0, .other_window_shown = true, .elapsed_ms = 1000, .limit_ms = 1000},
       OpenerVerdict::kEditorAsks},
      {{.window_shown = true, .other_window_shown = true, .elapsed_ms = 1000, .limit_ms = 1000},
       OpenerVerdict::kOpened},
      // The window counts even when the opener then ends badly or late.
      {{.exited = true, .exit_status = 1, .window_shown = true, .elapsed_ms = 5000, .limit_ms = 1000},
       OpenerVerdict::kOpened},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeOpener(c.progress), c.expected)
        << c.progress.started << c.progress.exited << " " << c.progress.exit_status << " "
        << c.progress.window_shown << c.progress.other_window_shown << " " << c.progress.elapsed_ms;
  }
}

}  // namespace
