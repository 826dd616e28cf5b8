// quizhost-grade grade excel and inspect, run as the built program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/code_page.h"
#include "cli/tool_test_support.h"

extern char** environ;

namespace {

// Fixtures are looked up in the source tree, so the tests do not depend on the working directory.
std::string ExcelFixture(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/excel/" + name; }

class ExcelTool : public ::testing::Test {
 protected:
  // Every test runs the built program as a child process, so a missing binary stops the test at
  // once with a hint.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade"))
        << "build the quizhost-grade target first";
  }
};

// The criteria live in score/excel, and their [msg] path points at score/info/excel.ini. The
// expected output shows the title check failing, 1 point of 4, with the feedback line built from
// that file's title text.
TEST_F(ExcelTool, GradesWithFeedbackTextsBesideTheCriteria) {
  TempDir root;
  WriteFile(root / "score/info/excel.ini", "[msg]\ntitle=T\n");
  WriteFile(root / "score/excel/q.ini",
            Utf8ToGbk("[msg]\npath=excel.ini\n[items]\ntitle=1\n[title]\nrow_num=1\ncol_num=1\ncontent=别的\n"
                      "[gloal]\nrow=6\n[score]\nall_score=4\ngloal_row=1\n"));
  ToolRun run = RunGradeTool({"grade", "excel", ExcelFixture("exam.xlsx"), root / "score/excel/q.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"status\": 0, \"full_mark\": 4, \"score\": 1, \"done\": false, \"feedback\": \"标题行T<br>\"}\n");
}

// Each case must exit 2 with a message on stderr: a truncated workbook, criteria without row_num,
// a missing CRITERIA argument, and inspect on a file that is not a zip.
TEST_F(ExcelTool, ErrorsExitWithTwo) {
  TempDir root;
  WriteFile(root / "q.ini", "[items]\ntitle=1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"grade", "excel", ExcelFixture("truncated.xlsx"), root / "q.ini"},
        std::vector<std::string>{"grade", "excel", ExcelFixture("exam.xlsx"), root / "q.ini"},  // no row_num
        std::vector<std::string>{"grade", "excel", ExcelFixture("exam.xlsx")},
        std::vector<std::string>{"inspect", ExcelFixture("not_a_zip.xlsx")}}) {
    ToolRun run = RunGradeTool(args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_FALSE(run.err.empty());
  }
  // A missing file is a status, not an error.
  ToolRun run = RunGradeTool({"grade", "excel", ExcelFixture("absent.xlsx"), root / "q.ini"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("status: -2"), std::string::npos);
}

// model.xlsx is checked for the used range, merged and centred title cell, font, border, fill,
// width and chart lines; the texts are compared as UTF-8.
TEST_F(ExcelTool, InspectShowsTheCriteriaForms) {
  ToolRun run = RunGradeTool({"inspect", ExcelFixture("model.xlsx")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* line : {"used range: B2:L9\n", "row=8\ncol=11\n", "B2: text=销售统计表\n",
                           "    merge=-1 align=-4108 v_align=-4108\n",
                           "    font=黑体 size=16 color=0000ff bold=-1 italic=0 underline=-4142\n",
                           "top=1,2,ff0000", "colorindex=20 pattern=1\n", "C_width=26.250000\n", "type=3\n",
                           "series_2=支出\n", "series_formula_1==SERIES(数据!K2,数据!$J$3:$J$5,数据!$K$3:$K$5,1)\n",
                           "data_label=1\nhas_legend=1\ndata_table=0\ntitle=收支\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

}  // namespace
