// Runs the quizhost-grade program as a user would.
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "common/fixed_texts.h"
#include "common/text.h"

namespace {

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Arguments are quoted for the test's own shell; none of them holds a single quote.
ToolRun Grade(const std::string& arguments) {
  std::string command = std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade " + arguments + " 2>/dev/null";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TaskCommandTest, PrintsResultOfOneTask) {
  std::string root = testing::TempDir() + "no_web_root";
  std::string missing = FixedTextUtf8(TextId::kRelatedFileMissing);

  ToolRun text = Grade("task '" + root + "' windows ' 12345|w1.txt|88 '");
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "rid: 12345\nbid: 88\nrs: 2\nmsg: " + missing + "\nscore: 0\n");

  ToolRun json = Grade("task '" + root + "' windows '中|w1.txt|题' --json");
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "{\"rid\": \"中\", \"bid\": \"题\", \"rs\": \"2\", \"msg\": \"" + missing + "\", \"score\": 0}\n");

  ToolRun unknown_type = Grade("task '" + root + "' Word '1|7.doc|2' --json");
  EXPECT_EQ(unknown_type.exit_code, 0);
  EXPECT_EQ(unknown_type.out, "{\"rid\": \"1\", \"bid\": \"2\", \"rs\": \"2\", \"msg\": \"\", \"score\": 0}\n");
}

TEST(TaskCommandTest, RejectsUnusableArguments) {
  for (const char* arguments : {"task", "task /tmp word", "task /tmp word 1|2|3 extra", "task /tmp word 1 --bad",
                                "task '' word 1|2|3"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Grade(arguments).exit_code, 2);
  }
}

}  // namespace
