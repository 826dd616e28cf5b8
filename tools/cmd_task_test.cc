// Runs the quizhost-grade program as a user would.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fixed_texts.h"
#include "common/text.h"

// posix_spawn takes the environment block explicitly, so passing environ lets the child inherit
// the test's variables.
extern char** environ;

namespace {

// exit_code stays -1 when the pipe, spawn or wait fails, or when the child ends by a signal.
struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Runs quizhost-grade with `arguments`; standard error is dropped.
ToolRun Grade(std::vector<std::string> arguments) {
  ToolRun run;
  std::string program = std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade";
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets the write end as its standard output and closes its own copy of the read end.
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end, or read would never see end-of-file and the loop would
  // block.
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Only a normal exit sets exit_code; a child killed by a signal leaves -1.
  if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(TaskCommandTest, PrintsResultOfOneTask) {
  std::string root = testing::TempDir() + "no_web_root";
  std::string missing = FixedTextUtf8(TextId::kRelatedFileMissing);

  // The web root does not exist, so the task reports rs 2 with the related-file-missing message
  // and score 0; the spaces around the descriptor do not reach rid or bid.
  ToolRun text = Grade({"task", root, "windows", " 12345|w1.txt|88 "});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "rid: 12345\nbid: 88\nrs: 2\nmsg: " + missing + "\nscore: 0\n");

  // Non-ASCII fields pass through GBK and come back as the same UTF-8 in the JSON.
  ToolRun json = Grade({"task", root, "windows", "中|w1.txt|题", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "{\"rid\": \"中\", \"bid\": \"题\", \"rs\": \"2\", \"msg\": \"" + missing + "\", \"score\": 0}\n");

  // An unrecognised type still exits 0, with an empty message.
  ToolRun unknown_type = Grade({"task", root, "Word", "1|7.doc|2", "--json"});
  EXPECT_EQ(unknown_type.exit_code, 0);
  EXPECT_EQ(unknown_type.out, "{\"rid\": \"1\", \"bid\": \"2\", \"rs\": \"2\", \"msg\": \"\", \"score\": 0}\n");
}

TEST(TaskCommandTest, RejectsUnusableArguments) {
  // Each case must exit 2: too few or too many positionals, an unknown option, a --webroot option,
  // or an empty web root.
  std::vector<std::vector<std::string>> cases = {{"task"},
                                                 {"task", "/tmp", "word"},
                                                 {"task", "/tmp", "word", "1|2|3", "extra"},
                                                 {"task", "/tmp", "word", "1|2|3", "--bad"},
                                                 {"task", "/tmp", "word", "1|2|3", "--webroot", "/tmp"},
                                                 {"task", "", "word", "1|2|3"}};
  for (const auto& arguments : cases) {
    // Each failure is marked with its case's argument count.
    SCOPED_TRACE(arguments.size());
    EXPECT_EQ(Grade(arguments).exit_code, 2);
  }
}

}  // namespace
