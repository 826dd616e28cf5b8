/*
 * Runs `grade windows` as a separate program against a criteria file and feedback texts written
 * into a temporary directory, with HOME and XDG_DATA_HOME pointed inside it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"
#include "cli/tool_test_support.h"

namespace {


// One of the two listed paths exists, so the score is 1 of 3, and the feedback names the absent
// path followed by m.ini's exist text. A missing criteria file gives status -2 with exit 0, and a
// wrong argument count gives exit 2.
TEST(GradeWindowsCommandTest, GradesAgainstTheCriteriaFileAndItsFeedbackTexts) {
  TempDir root;
  ScopedEnv home("HOME", root.path());
  ScopedEnv data("XDG_DATA_HOME", root / "data");
  WriteFile(root / "webroot/score/info/m.ini", Utf8ToGbk("[msg]\nexist=不存在\n"));
  WriteFile(root / "present.txt", "x");
  WriteFile(root / "webroot/score/windows/q.ini",
            "[msg]\npath=m.ini\n[score]\nall_score=3\n[todo]\nitem=if_exist\n[if_exist]\nnum=2\nitem_1=" +
                root.path() + "/present.txt\nitem_2=" + root.path() + "/absent.txt\n");

  ToolRun run = RunGradeTool({"grade", "windows", root / "webroot/score/windows/q.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "{\"status\": 0, \"full_mark\": 3, \"score\": 1, \"done\": false, \"feedback\": \"" +
                         root.path() + "/absent.txt不存在<br>\"}\n");

  run = RunGradeTool({"grade", "windows", root / "none.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\"status\": -2"), std::string::npos) << run.out;

  EXPECT_EQ(RunGradeTool({"grade", "windows"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"grade", "windows", "a.ini", "b.ini"}).exit_code, 2);
}

}  // namespace
