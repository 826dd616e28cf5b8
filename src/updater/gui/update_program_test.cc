// The real `update` program under a private X server: the whole run from the window's timer, and a
// second start that gives way to the first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "updater/gui/update_dlg.h"
#include "support/virtual_display.h"
#include "archive/test_zip.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The report with code 0 shows no box, so the log must hold exactly one line: the caption, a tab,
// then the formatted message with its embedded newline.
TEST(ReportUnzipError, OneMessageBoxPerReport) {
  // The process id in the name keeps concurrent test processes from sharing a log.
  fs::path box_log = fs::temp_directory_path() / ("qh-boxes-" + std::to_string(getpid()));
  fs::remove(box_log);
  // With this variable set, each message box is recorded in the file that the last check reads.
  setenv("QUIZHOST_MESSAGE_BOX_LOG", box_log.c_str(), 1);
  EXPECT_EQ(ReportUnzipError({0, "nothing"}), 0);
  EXPECT_EQ(ReportUnzipError({101, "../x: refused"}), 0);
  unsetenv("QUIZHOST_MESSAGE_BOX_LOG");
  EXPECT_EQ(ReadFile(box_log), "update\tZip error 101:\n../x: refused\n");
  fs::remove(box_log);
}

class UpdateProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qh-program-" + std::to_string(getpid()));
    fs::remove_all(root_);
    install_ = root_ / "install";
    fs::create_directories(install_ / "conf");
    fs::create_directories(install_ / "downloads");
    fs::create_directories(root_ / "runtime");
    // Owner-only permissions, as XDG_RUNTIME_DIR requires.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    // The installation is at version 1.0, and its download folder names 2.0 with a matching
    // archive, so one run has exactly one update to apply.
    WriteFile(install_ / "conf" / "global.ini", "[version]\nversion=1.0\n[download]\npath=downloads\n");
    WriteFile(install_ / "downloads" / "version", "2.0");
    ASSERT_TRUE(MakeTestZip((install_ / "downloads" / "2.0.zip").string(), {{"app.txt", "app 2.0"}}));

    ASSERT_FALSE(display_.name().empty()) << "Xvfb is needed for this test";
    setenv("DISPLAY", display_.name().c_str(), 1);
    setenv("QUIZHOST_INSTALL_DIR", install_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("QUIZHOST_MESSAGE_BOX_LOG", (root_ / "boxes").c_str(), 1);
  }
  void TearDown() override {
    // The second copy is killed before the first; a copy whose id is back to -1 is skipped.
    for (pid_t pid : {second_, first_}) {
      if (pid > 0) KillProcess(pid);
    }
    for (const char* name : {"DISPLAY", "QUIZHOST_INSTALL_DIR", "XDG_RUNTIME_DIR", "QUIZHOST_MESSAGE_BOX_LOG"})
      unsetenv(name);
    fs::remove_all(root_);
  }

  fs::path root_, install_;
  VirtualDisplay display_;
  pid_t first_ = -1, second_ = -1;
};

TEST_F(UpdateProgramTest, RunsOnceAndSecondStartGivesWay) {
  const std::string program = std::string(QUIZHOST_BINARY_DIR) + "/update";
  first_ = SpawnProcess({program}, install_.string());
  ASSERT_GT(first_, 0);
  // The archive's disappearance marks the end of the extraction; the third argument supplies the
  // message-box log as context.
  EXPECT_TRUE(WaitFor("the archive unpacked and removed", [&] { return !fs::exists(install_ / "downloads" / "2.0.zip"); },
                      [&] { return ReadFile(root_ / "boxes"); }));
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 2.0");
  EXPECT_NE(ReadFile(install_ / "conf" / "global.ini").find("version=2.0"), std::string::npos);
  // xdotool exits with 0 only when a window with that name exists on the private display.
  EXPECT_EQ(RunProcess({"xdotool", "search", "--name", "升级程序"}, "", 10000), 0)
      << "the window carries the title a second start looks for";

  second_ = SpawnProcess({program}, install_.string());
  int code = -1;
  // The second start must end on its own within the budget, since it only signals the first copy.
  EXPECT_TRUE(WaitProcess(second_, kWaitBudgetMs, &code));
  // Reset so that TearDown does not try to kill a process that has already ended.
  second_ = -1;
  EXPECT_EQ(code, 0);
  // A zero-millisecond wait only polls, so false means the first copy is still alive.
  EXPECT_FALSE(WaitProcess(first_, 0)) << "the first copy keeps running";
  EXPECT_FALSE(fs::exists(root_ / "boxes")) << "no message box in a clean run";
}

}  // namespace
