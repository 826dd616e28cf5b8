/*
 * Runs the built quizhost-grade through fork and execv and checks its grade windows command end to
 * end: a criteria file in a temporary web root, its feedback texts file, the JSON it prints, and
 * the exit codes for a missing file and wrong arguments.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "test_support.h"

namespace {

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Runs quizhost-grade with `args`, standard output captured.
ToolRun RunGradeTool(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // A failed pipe returns a default run, whose exit_code is -1.
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves the copied parent state untouched, and 127
    // becomes the exit code.
    _exit(127);
  }
  close(fds[1]);
  ToolRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(GradeWindowsCommandTest, GradesAgainstTheCriteriaFileAndItsFeedbackTexts) {
  TempDir root;
  // HOME and XDG_DATA_HOME point into the temporary folder for the test's lifetime.
  ScopedEnv home("HOME", root.path());
  ScopedEnv data("XDG_DATA_HOME", root / "data");
  WriteFile(root / "webroot/score/info/m.ini", Utf8ToGbk("[msg]\nexist=不存在\n"));
  WriteFile(root / "present.txt", "x");
  WriteFile(root / "webroot/score/windows/q.ini",
            "[msg]\npath=m.ini\n[score]\nall_score=3\n[todo]\nitem=if_exist\n[if_exist]\nnum=2\nitem_1=" +
                root.path() + "/present.txt\nitem_2=" + root.path() + "/absent.txt\n");

  // Only present.txt of the two if_exist items exists, so the score is 1 of all_score 3, the task
  // is not done, and the feedback is the absent path, then m.ini's exist text, then <br>.
  ToolRun run = RunGradeTool({"grade", "windows", root / "webroot/score/windows/q.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "{\"status\": 0, \"full_mark\": 3, \"score\": 1, \"done\": false, \"feedback\": \"" +
                         root.path() + "/absent.txt不存在<br>\"}\n");

  // A missing criteria file still exits 0 and is reported as status -2.
  run = RunGradeTool({"grade", "windows", root / "none.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\"status\": -2"), std::string::npos) << run.out;

  // The wrong argument counts, none or two criteria files, exit 2.
  EXPECT_EQ(RunGradeTool({"grade", "windows"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"grade", "windows", "a.ini", "b.ini"}).exit_code, 2);
}

}  // namespace
