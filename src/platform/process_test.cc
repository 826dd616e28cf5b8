#include "platform/process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(Process, RunsWithArgumentVectorNeverAShell) {
  TempDir dir;
  // A shell would expand the ";" and "$HOME"; an argument vector hands them over as they are.
  int code = RunProcess({"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", "a; touch pwned $HOME"},
                        dir.path(), 5000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "a; touch pwned $HOME");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Process, AddsEnvironmentForTheChildOnly) {
  TempDir dir;
  setenv("QH_REPLACED", "old", 1);
  pid_t pid = SpawnProcess({"/bin/sh", "-c", "printf '%s|%s' \"$QH_ADDED\" \"$QH_REPLACED\" > env.txt"}, dir.path(),
                           false, {"QH_ADDED=a=b", "QH_REPLACED=new"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitProcess(pid, 5000));
  EXPECT_EQ(ReadFile(dir / "env.txt"), "a=b|new");
  EXPECT_EQ(getenv("QH_ADDED"), nullptr);
  EXPECT_STREQ(getenv("QH_REPLACED"), "old");
  unsetenv("QH_REPLACED");
}

TEST(Process, ReportsExitCodesTimeoutsAndMissingPrograms) {
  EXPECT_EQ(RunProcess({"false"}, "", 5000), 1);
  EXPECT_EQ(RunProcess({"no-such-program-here"}, "", 5000), -1);
  EXPECT_EQ(SpawnProcess({}), -1);
  EXPECT_EQ(RunProcess({"sleep", "10"}, "", 100), -1);  // killed at the time limit

  pid_t pid = SpawnProcess({"sleep", "10"});
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(WaitProcess(pid, 50));
  KillProcess(pid);
  EXPECT_TRUE(WaitProcess(pid, 0));
}

TEST(Process, ListsOwnProcessWithDetails) {
  bool found = false;
  // A child started now was started after this process and near the clock's present (the boot time
  // the start is counted from has whole seconds).
  pid_t child = SpawnProcess({"sleep", "10"});
  ASSERT_GT(child, 0);
  const double now = static_cast<double>(time(nullptr));
  double own_start = 0, child_start = 0;
  for (const ProcessInfo& p : ListProcesses()) {
    if (p.pid == child) child_start = p.started;
    if (p.pid != getpid()) continue;
    found = true;
    own_start = p.started;
    EXPECT_FALSE(p.exe.empty());
    EXPECT_FALSE(p.argv.empty());
    EXPECT_TRUE(ProcessHasName(p, p.name + ".EXE"));
  }
  KillProcess(child);
  EXPECT_TRUE(found);
  EXPECT_GT(own_start, 0);
  EXPECT_LE(own_start, child_start);
  EXPECT_NEAR(child_start, now, 5.0);
  EXPECT_FALSE(FindProgram("sh").empty());
  EXPECT_EQ(FindProgram("no-such-program-here"), "");
}

TEST(FindProcessByName, MatchesWithoutCaseAndExe) {
  TempDir dir;
  std::string program = dir / "QhFakeServer";
  std::filesystem::copy_file("/bin/sleep", program);
  pid_t pid = SpawnProcess({program, "30"});
  ASSERT_GT(pid, 0);
  // /proc shows the process once exec has happened.
  EXPECT_TRUE(WaitUntil([&] { return FindProcessByName("qhfakeserver") == pid; }));
  EXPECT_EQ(FindProcessByName("qhfakeserver"), pid);
  EXPECT_EQ(FindProcessByName("QHFAKESERVER.EXE"), pid);
  KillProcess(pid);
  EXPECT_EQ(FindProcessByName("qhfakeserver"), 0);  // reaped, and zombies never count
  EXPECT_EQ(FindProcessByName("no-such-process-name"), 0);
}

}  // namespace
