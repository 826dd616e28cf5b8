// Runs the quizhost-grade program as a user would.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "cli/tool_test_support.h"

namespace {

// The web root does not exist, so the windows task cannot find its file: rs is "2", score is 0 and
// msg is the related-file-missing text. Blanks around the descriptor do not reach rid or bid.
// Chinese rid and bid round-trip through GBK back to UTF-8. An unknown type "Word" gives an empty
// msg.
TEST(TaskCommandTest, PrintsResultOfOneTask) {
  std::string root = testing::TempDir() + "no_web_root";
  std::string missing = FixedTextUtf8(TextId::kRelatedFileMissing);

  ToolRun text = RunGradeTool({"task", root, "windows", " 12345|w1.txt|88 "});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "rid: 12345\nbid: 88\nrs: 2\nmsg: " + missing + "\nscore: 0\n");

  ToolRun json = RunGradeTool({"task", root, "windows", "中|w1.txt|题", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "{\"rid\": \"中\", \"bid\": \"题\", \"rs\": \"2\", \"msg\": \"" + missing + "\", \"score\": 0}\n");

  ToolRun unknown_type = RunGradeTool({"task", root, "Word", "1|7.doc|2", "--json"});
  EXPECT_EQ(unknown_type.exit_code, 0);
  EXPECT_EQ(unknown_type.out, "{\"rid\": \"1\", \"bid\": \"2\", \"rs\": \"2\", \"msg\": \"\", \"score\": 0}\n");
}

// Each case must exit 2: no arguments, too few, one extra, an unknown option, --webroot (which
// task refuses), and an empty web root.
TEST(TaskCommandTest, RejectsUnusableArguments) {
  std::vector<std::vector<std::string>> cases = {{"task"},
                                                 {"task", "/tmp", "word"},
                                                 {"task", "/tmp", "word", "1|2|3", "extra"},
                                                 {"task", "/tmp", "word", "1|2|3", "--bad"},
                                                 {"task", "/tmp", "word", "1|2|3", "--webroot", "/tmp"},
                                                 {"task", "", "word", "1|2|3"}};
  for (const auto& arguments : cases) {
    // The trace shows only the argument count, which several cases share.
    SCOPED_TRACE(arguments.size());
    EXPECT_EQ(RunGradeTool(arguments).exit_code, 2);
  }
}

}  // namespace
