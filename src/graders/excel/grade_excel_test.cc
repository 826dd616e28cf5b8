// GradeExcelTask on workbooks written by openpyxl (tests/fixtures/excel/make_fixtures.py). exam.xlsx
// holds the title 学生成绩表 in A1 merged over A1:E1 (宋体 14.5, bold, red, centred), a header row 2
// (宋体 12 bold, centred, yellow, thin black box), data rows 3..6 (names in A, scores in B..D, an
// uncalculated SUM in E; C6 has a medium red left line) and a clustered column chart 成绩图 of 语文
// and 数学.
#include "graders/excel/grade_excel.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo

#include "ends_by_itself.h"
#endif

#include "common/automation_error.h"
#include "common/text.h"
#include "graders/grade_result.h"
#include "counting_reader.h"
#include "many_entries_package.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/excel/" + name; }

// Feedback texts are short ASCII tags, so that every fragment shows which key it used.
const char kFeedbackTexts[] =
    "[msg]\ncell_merge=M\ntitle=T\nalign=A\nv_align=V\nfont=F\ncolor=C\nsize=S\nbold=B\nitalic=I\n"
    "underline=U\ncontent=CT\nwidth=W\nline_style=L\nchart=CH\ntype=TY\ndata_label=DL\nlegend=LG\n"
    "data_table=DT\n";

struct Result {
  int status;
  int full_mark;
  int score;
  std::string feedback;  // UTF-8
};

class ExcelGrader : public ::testing::Test {
 public:
  // Grades `workbook` against a criteria file of `criteria` (UTF-8) with the feedback texts above.
  Result grade(const std::string& criteria, const std::string& workbook = "exam.xlsx") {
    WriteFile(root_ / "score/info/excel.ini", kFeedbackTexts);
    std::string path = root_ / "score/excel/q.ini";
    WriteFile(path, Utf8ToGbk("[msg]\npath=excel.ini\n" + criteria));
    GradeResult graded{7, 3, false, ""};
    int status = GradeExcelTask(Fixture(workbook), path, graded, root_.path() + "/");
    return Result{status, graded.full_mark, graded.score, GbkToUtf8(graded.feedback)};
  }
  TempDir root_;
};

struct Case {
  const char* criteria;
  int score;
  const char* feedback;
};

void RunCases(ExcelGrader* t, const std::string& common, const std::vector<Case>& cases,
              const std::string& workbook = "exam.xlsx") {
  for (const Case& c : cases) {
    Result r = t->grade(common + c.criteria, workbook);
    EXPECT_EQ(r.status, kGradeDone) << c.criteria;
    EXPECT_EQ(r.score, c.score) << c.criteria;
    EXPECT_EQ(r.feedback, c.feedback) << c.criteria;
  }
}

TEST_F(ExcelGrader, MissingFilesGiveStatusMinusTwo) {
  WriteFile(root_ / "c.ini", "[score]\nall_score=5\n");
  for (auto [workbook, criteria] : {std::pair{Fixture("absent.xlsx"), root_ / "c.ini"},
                                    std::pair{Fixture("exam.xlsx"), root_ / "absent.ini"}}) {
    GradeResult graded{7, 3, false, "x"};
    int& full = graded.full_mark;
    int& score = graded.score;
    std::string& feedback = graded.feedback;
    EXPECT_EQ(GradeExcelTask(workbook, criteria, graded, root_.path() + "/"), kGradeFileMissing);
    EXPECT_EQ(GbkToUtf8(feedback), "x未找到相应文件<br>");
    EXPECT_EQ(full, 7);
    EXPECT_EQ(score, 3);
  }
}

TEST_F(ExcelGrader, DamagedWorkbookOrRefusedItemEndsTheCallUntouched) {
  WriteFile(root_ / "c.ini", "[items]\ntitle=1\n[title]\ncol_num=1\n[score]\nall_score=5\n");
  for (auto [workbook, criteria] : {std::pair{Fixture("truncated.xlsx"), root_ / "c.ini"},
                                    std::pair{Fixture("exam.xlsx"), root_ / "c.ini"}}) {
    GradeResult graded{7, 3, false, "x"};
    int& full = graded.full_mark;
    int& score = graded.score;
    std::string& feedback = graded.feedback;
    EXPECT_THROW(GradeExcelTask(workbook, criteria, graded, root_.path() + "/"), AutomationError);
    EXPECT_EQ(feedback, "x");
    EXPECT_EQ(full, 7);
    EXPECT_EQ(score, 3);
  }
}

TEST_F(ExcelGrader, ScoreAndFullMark) {
  // No all_score: -999999, so a task is never reported done; a negative sum is stored as 0.
  Result r = grade("[gloal]\nrow=6\ncol=5\n[score]\ngloal_row=2\ngloal_col=3\n");
  EXPECT_EQ(r.full_mark, -999999);
  EXPECT_EQ(r.score, 5);
  EXPECT_EQ(r.feedback, "");
  r = grade("[gloal]\nrow=12\ncol=5\n[score]\nall_score=10\ngloal_row=2\ngloal_col=-3\n");
  EXPECT_EQ(r.full_mark, 10);
  EXPECT_EQ(r.score, 0);
}

TEST_F(ExcelGrader, TitleRow) {
  const std::string common =
      "[items]\ntitle=1\n[score]\ntitle_merge=1\ntitle_content=2\ntitle_align=4\ntitle_v_align=8\ntitle_font=16\n"
      "title_color=32\ntitle_size=64\ntitle_bold=128\ntitle_italic=256\ntitle_underline=512\ntitle=1024\n"
      "[title]\nrow_num=1\ncol_num=1\n";
  RunCases(this, common,
           {
               {"content=学生成绩表\nmerge=-1\nmerge_num=5\n", 1027, ""},
               {"content=学生成绩表\nmerge=-1\nmerge_num=6\n", 1027, ""},  // columns 1..5 and the title cell
               {"content=学生成绩表\nmerge=-1\nmerge_num=7\n", 2, "标题行M<br>"},
               {"content=学生成绩表\nmerge=0\nmerge_num=7\n", 1026, ""},
               {"content= 学生成绩表 \n", 1026, ""},
               {"", 0, "标题行T<br>"},  // no content key: the title cell must be empty
               {"content=学生成绩表\nalign=-4108\nv_align=-4108\nfont=宋体\ncolor=0000ff\nsize=14\nbold=-1\n"
                "italic=0\nunderline=-4142\n",
                2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 + 512 + 1024, ""},
               {"content=学生成绩表\ncolor=FF0000\n", 2, "标题C<br>"},
               {"content=学生成绩表\nbold=1\nsize=15\n", 2, "标题S<br>标题B<br>"},
               {"content=学生成绩表\nalign=1\nv_align=-4107\nfont=黑体\nitalic=-1\nunderline=2\n", 2,
                "标题A<br>标题V<br>标题F<br>标题I<br>标题U<br>"},
           });
  // [items] title other than 1 leaves the group out.
  Result r = grade("[items]\ntitle=2\n[title]\nrow_num=1\ncol_num=1\n[score]\ntitle_content=2\n");
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.feedback, "");
}

TEST_F(ExcelGrader, InsertedRow) {
  const std::string common =
      "[items]\ninsert=1\n[score]\ninsert_content=1\ninsert_merge=2\ninsert_align=4\ninsert_font=8\ninsert_size=16\n"
      "insert_color=32\ninsert_italic=64\ninsert_bold=128\n[insert]\ncol_num=1\n";
  RunCases(this, common,
           {
               // Bonus [score] insert defaults to 1; merge not asked for still gives insert_merge.
               {"row_num=2\ncontent=姓名\n", 1 + 2 + 1, ""},
               {"row_num=2\n", 2 + 1, ""},
               {"row_num=2\ncontent=张三\nalign=1\n", 0, "插入行CT<br>"},
               {"row_num=2\nmsg=新增行\ncontent=张三\n", 0, "新增行CT<br>"},
               {"row_num=2\nmerge=-1\nmerge_num=1\n", 0, "插入行M<br>"},
               {"row_num=1\nmerge=-1\nmerge_num=5\n", 2 + 1, ""},  // anchor and B1..E1
               {"row_num=2\nalign=-4108\nfont=宋体\nsize=12\ncolor=000000\nitalic=0\nbold=-1\n", 254 + 1, ""},
               {"row_num=2\nbold=1\nsize=11\n", 2, "插入行S<br>插入行B<br>"},
               {"row_num=2\nalign=-4131\nfont=黑体\ncolor=0000ff\nitalic=-1\n", 2,
                "插入行A<br>插入行F<br>插入行C<br>插入行I<br>"},
           });
  // The first [score] section holds the bonus only (the later one is a duplicate and unread).
  Result r = grade("[score]\ninsert=5\n" + common + "row_num=2\n");
  EXPECT_EQ(r.score, 5);
}

TEST_F(ExcelGrader, RangeBorders) {
  const std::string common = "[items]\nborder=1\n[border]\nstart=A2\nend=E6\n";
  RunCases(this, common,
           {
               {"color=000000\nwidth=2\nline_style=1\n", 1, ""},
               {"", 1, ""},  // nothing to test: the bonus alone
               {"color=000000\nwidth=2\nline_style=1\n[score]\nborder=4\n", 4, ""},
               // Both edges differ, but each attribute gives one fragment.
               {"color=0000ff\nwidth=-4138\nline_style=-4115\n", 0, "边框C<br>边框W<br>边框L<br>"},
           });
  // The bottom edge of A2:F6 is thin; its right edge is column F, which has no line.
  RunCases(this, "[items]\nborder=1\n[border]\nstart=A2\nend=F6\n", {{"width=2\nline_style=1\n", 0, "边框L<br>"}});
}

TEST_F(ExcelGrader, TableContent) {
  const std::string points =
      "[items]\ncontent=1\n[score]\ncontent_content=1\ncontent_format=2\ncontent_format_exception=4\n"
      "content_exception=8\ncontent_exception_row=16\ncontent_border=32\ncontent_width=64\ncontent_delete=128\n";
  const std::string texts = "A3=张三\nB3=67\nC3=80\nA4=李四\nB4=74\nC4=87\n";
  const std::string block = "[content]\nstart=3\nend=4\ncol_start=1\ncol_end=3\n" + texts;
  RunCases(this, points + block,
           {
               {"size=12\n", 1 + 2 + 64, ""},
               {"size=12\nfont=宋体\nalign=-4108\nbold=0\nitalic=0\ncolor=000000\n", 1 + 2 + 64, ""},
               {"", 1 + 64, ""},  // no common format: no format points
               {"size=11\nbold=-1\n", 1 + 64, "第3行：S<br>第3行：B<br>第4行：S<br>第4行：B<br>"},
               {"border_color=000000\nwidth=2\nline_style=1\n", 1 + 32 + 64, ""},
               {"border_color=000000\nwidth=2\n", 1 + 64, ""},  // all three keys are needed
               {"border_color=000000\nwidth=2\nline_style=4\n", 1 + 64, "表格内容边框L<br>"},
               {"C_width=52.500000\nB_width=48.000000\n", 1 + 64, ""},
               {"C_width=54.000000\n", 1, "C列W<br>"},  // once, however many rows
               {"exception=B3\nB3_size=12\nsize=12\n", 1 + 2 + 4 + 8 + 64, ""},
               {"exception=B3\nB3_size=11\nsize=12\n", 1 + 2 + 64, ""},
               // The exception cell is not held against the common format, the others are.
               {"exception=B3\nB3_bold=0\nbold=-1\n", 1 + 8 + 64, "第3行：B<br>第4行：B<br>"},
               {"[delete]\nrow=1\ncontent=张三\n", 1 + 64, "没有删除指定的行<br>"},
               {"[delete]\nrow=1\ncontent=钱七\n", 1 + 64 + 128, ""},
               {"[delete]\nrow=2\ncontent=张三\n", 1 + 64 + 128, ""},  // row names a column: B holds scores
           });
  // Texts: a wrong or an extra one fails the content once, at the end.
  RunCases(this, points + "[content]\nstart=3\nend=4\ncol_start=1\ncol_end=3\nA3=张三\nB3=67\nC3=80\nA4=李四\nB4=74\n",
           {{"", 64, "表格CT<br>"}});
  // The line left of column C is tested from the row above the block to its end: C6's medium red
  // line costs the border points without a fragment.
  const std::string lines = "border_color=000000\nwidth=2\nline_style=1\n";
  RunCases(this, points + "[content]\nstart=3\nend=5\ncol_start=1\ncol_end=3\n" + lines, {{"", 32 + 64, "表格CT<br>"}});
  RunCases(this, points + "[content]\nstart=3\nend=6\ncol_start=1\ncol_end=3\n" + lines, {{"", 64, "表格CT<br>"}});
  // The header row (bold) and a data row (not bold) in one block: each row is held to the common
  // format with its own font.
  RunCases(this, points + "[content]\nstart=2\nend=3\ncol_start=1\ncol_end=3\n",
           {
               {"bold=-1\n", 64, "第3行：B<br>表格CT<br>"},
               {"bold=0\n", 64, "第2行：B<br>表格CT<br>"},
               {"size=12\nbold=0\n", 64, "第2行：B<br>表格CT<br>"},
           });
  // Start after end: nothing runs.
  RunCases(this, points + "[content]\nstart=5\nend=4\ncol_start=1\ncol_end=3\nsize=12\n", {{"", 0, ""}});
  // A text is found as a lookup by name finds it: the letter in either case, the first of a repeated
  // name; a row spelled with a leading zero or a sign names no cell.
  RunCases(this, points + "[content]\nstart=3\nend=4\ncol_start=1\ncol_end=3\nB3=67\nC3=80\nA4=李四\nB4=74\nC4=87\n",
           {
               {"a3=张三\n", 1 + 64, ""},
               {"A3=张三\nA3=王五\n", 1 + 64, ""},
               {"A3=王五\nA3=张三\n", 64, "表格CT<br>"},
               {"A03=张三\n", 64, "表格CT<br>"},
               {"A+3=张三\n", 64, "表格CT<br>"},
               {"A-3=张三\n", 64, "表格CT<br>"},
           });
}

TEST_F(ExcelGrader, CriteriaAndFeedbackTextsAreReadOncePerRun) {
  // Every row of the block fails its format and the title fails too: each failure takes a feedback
  // text, each cell a criteria key.
  const std::string criteria =
      "[items]\ntitle=1\ncontent=1\n[title]\nrow_num=1\ncol_num=1\ncontent=x\nsize=99\n"
      "[content]\nstart=2\nend=6\ncol_start=1\ncol_end=4\nsize=99\nbold=1\nA3=nobody\n"
      "[score]\nall_score=10\ncontent_format=2\n";
  Result expected = grade(criteria);
  ASSERT_NE(expected.feedback, "");

  std::string texts = root_ / "score/info/excel.ini";
  std::string path = root_ / "score/excel/once.ini";
  WriteFile(texts, kFeedbackTexts);
  WriteFile(path, Utf8ToGbk("[msg]\npath=excel.ini\n" + criteria));
  CountingIniReader counting;
  GradeResult graded{7, 3, false, ""};
  EXPECT_EQ(GradeExcelTask(Fixture("exam.xlsx"), path, graded, root_.path() + "/", counting.reader()), kGradeDone);
  EXPECT_EQ(counting.reads, (std::map<std::string, int>{{path, 1}, {texts, 1}}));
  EXPECT_EQ(GbkToUtf8(graded.feedback), expected.feedback);
  EXPECT_EQ(graded.score, expected.score);
  EXPECT_EQ(graded.full_mark, expected.full_mark);
}

TEST_F(ExcelGrader, WorkbookOverItsCapsIsRefusedBeforeTheCriteriaAreRead) {
  // 10,001 entries: refused from the end record of the package.
  std::string bomb = root_ / "bomb.xlsx";
  ASSERT_TRUE(WriteManyEntriesPackage(bomb));
  WriteFile(root_ / "c.ini", "[score]\nall_score=5\n");
  CountingIniReader counting;
  GradeResult graded{7, 3, false, "x"};
  EXPECT_THROW(GradeExcelTask(bomb, root_ / "c.ini", graded, root_.path() + "/", counting.reader()), AutomationError);
  EXPECT_TRUE(counting.reads.empty());
  EXPECT_EQ(graded.feedback, "x");
  EXPECT_EQ(graded.score, 3);
}

TEST_F(ExcelGrader, TableContentEmptyCellsAndShading) {
  const std::string points =
      "[items]\ncontent=1\n[score]\ncontent_content=1\ncontent_format=2\ncontent_exception=8\n"
      "content_exception_row=16\ncontent_width=64\n";
  // E3 holds a formula that was never calculated: it reads as empty.
  RunCases(this, points + "[content]\nstart=3\nend=3\ncol_start=4\ncol_end=5\nD3=93\nE3=240\n",
           {
               {"font=宋体\n", 64, "表格E3没有内容<br>第3行：因表格E3计算结果为空导致F<br>表格CT<br>"},
               // An empty exception cell fails the exceptions; its row still reports the common font.
               {"exception=E3\nE3_font=宋体\nfont=宋体\n", 2 + 64,
                "表格E3没有内容<br>第3行：因表格E3计算结果为空导致F<br>表格CT<br>"},
           });
  const std::string block = "[content]\nstart=2\nend=3\ncol_start=1\ncol_end=1\nA2=姓名\nA3=张三\n";
  RunCases(this, points + block,
           {
               {"exception_row=2\nrow_2_colorindex=6\nrow_2_pattern=1\n", 1 + 16 + 64, ""},
               {"exception_row=2,3\nrow_2_colorindex=3\nrow_3_colorindex=-4142\nrow_3_pattern=1\n", 1 + 64,
                "第2行底纹颜色有误<br>第3行底纹图案有误<br>"},
               // " 3" after the comma is not "3": row 3 is not tested.
               {"exception_row=2, 3\nrow_2_colorindex=6\nrow_3_colorindex=3\n", 1 + 16 + 64, ""},
           });
}

TEST_F(ExcelGrader, TableContentRefusedRangesEndTheCall) {
  for (const char* criteria : {"[items]\ncontent=1\n[content]\ncol_start=1\ncol_end=3\n",
                               "[items]\ncontent=1\n[content]\nstart=3\nend=4\ncol_start=26\ncol_end=27\n"}) {
    GradeResult graded;
    WriteFile(root_ / "c.ini", criteria);
    EXPECT_THROW(GradeExcelTask(Fixture("exam.xlsx"), root_ / "c.ini", graded, root_.path() + "/"),
                 AutomationError)
        << criteria;
  }
}

TEST_F(ExcelGrader, Chart) {
  const std::string common = "[items]\nchart=1\n";
  const std::string both = "[chart]\ntype=3\nseries_num=2\nseries_1=语文\nseries_2=数学\n";
  RunCases(this, common,
           {
               {"[chart]\nseries_num=2\n", 0, "图表TY<br>"},
               {"[chart]\ntype=3\nseries_num=0\n", 0, ""},
               // The fixed 1 for the names, then labels, content, legend and title at their default 1;
               // the missing data table gives the one fragment.
               {(both + "data_label=0\nhas_legend=1\ntitle=成绩图\n").c_str(), 5, "图表DT<br>"},
               {(both + "data_label=0\nhas_legend=0\ndata_table=0\ntitle=成绩图\n").c_str(), 4, ""},
               {(both + "data_label=1\nhas_legend=0\ndata_table=0\ntitle=别的\n").c_str(), 2, "图表DL<br>图表T<br>"},
               {(both + "data_label=0\ndata_table=0\ntitle=成绩图\n").c_str(), 4, "图表LG<br>"},
               {(both + "series_formula_2==SERIES(成绩!C2,成绩!$A$3:$A$6,成绩!$C$3:$C$6,2)\ndata_label=0\n"
                        "has_legend=0\ndata_table=0\ntitle=成绩图\n").c_str(),
                3, "图表CT<br>"},
               {"[chart]\ntype=3\nseries_num=2\nseries_1=语文\nseries_2=英语\n", 0, "CH<br>"},
           });
  RunCases(this, "[score]\nchart_data_label=3\nchart_content=0\nchart_has_legend=0\nchart_title=0\n" + common,
           {{(both + "data_label=0\nhas_legend=1\ndata_table=0\ntitle=成绩图\n").c_str(), 4, ""}});
  RunCases(this, common, {{"[chart]\ntype=3\nseries_num=2\n", 0, "CH<br>"}}, "no_chart.xlsx");
  // A chart sheet in front: its chart is graded; without a title the title test gives nothing.
  RunCases(this, common,
           {{"[chart]\ntype=4\nseries_num=2\nseries_1=Q1\nseries_2=Q2\ndata_label=0\nhas_legend=1\ndata_table=0\n"
             "title=x\n",
             4, ""}},
           "chartsheet_front.xlsx");

  WriteFile(root_ / "c.ini", Utf8ToGbk(common + "[chart]\ntype=3\nseries_num=3\nseries_1=语文\nseries_2=数学\n"));
  GradeResult graded{0, 0, false, {}};
  EXPECT_THROW(GradeExcelTask(Fixture("exam.xlsx"), root_ / "c.ini", graded, root_.path() + "/"),
               AutomationError);
}

TEST_F(ExcelGrader, GroupsRunInOrderIntoOneFeedback) {
  Result r = grade(
      "[items]\ntitle=1\ninsert=1\ncontent=1\nborder=1\nchart=1\n[title]\nrow_num=1\ncol_num=1\ncontent=x\n"
      "[insert]\nrow_num=2\ncol_num=1\ncontent=y\n[content]\nstart=3\nend=3\ncol_start=1\ncol_end=1\n"
      "[border]\nstart=A2\nend=E6\nwidth=4\n[chart]\nseries_num=1\n[score]\nall_score=9\n");
  EXPECT_EQ(r.feedback, "标题行T<br>插入行CT<br>表格CT<br>边框W<br>图表TY<br>");
  EXPECT_EQ(r.full_mark, 9);
}

TEST_F(ExcelGrader, LegacyWorkbooks) {
  const std::string criteria = "[items]\ntitle=1\n[title]\nrow_num=1\ncol_num=1\ncontent=学生成绩表\n[score]\ntitle=3\n";
  {
    // Without a converter an .xls counts as a spreadsheet that cannot be started.
    ScopedEnv path("PATH", root_.path());
    WriteFile(root_ / "c.ini", Utf8ToGbk(criteria));
    GradeResult graded{7, 3, false, {}};
    int& score = graded.score;
    std::string& feedback = graded.feedback;
    EXPECT_EQ(GradeExcelTask(Fixture("exam.xls"), root_ / "c.ini", graded, root_.path() + "/"),
              kGradeCannotStart);
    EXPECT_EQ(GbkToUtf8(feedback), "未能启动excel<br>");
    EXPECT_EQ(score, 3);
  }
  Result r = grade(criteria, "exam.xls");  // converted by LibreOffice
  EXPECT_EQ(r.status, kGradeDone);
  EXPECT_EQ(r.score, 3);
  EXPECT_EQ(r.feedback, "");
}

#ifndef _WIN32  // Windows has no FIFOs in its file system
// A FIFO named like a workbook is refused at once with the automation error, not waited on.
TEST_F(ExcelGrader, FifoWorkbookIsRefusedWithoutWaiting) {
  WriteFile(root_ / "score/info/excel.ini", kFeedbackTexts);
  std::string criteria = root_ / "score/excel/q.ini";
  WriteFile(criteria, "[msg]\npath=excel.ini\n[title]\ncell_merge=A1:E1\n");
  for (const char* name : {"pipe.xlsx", "pipe.xls"}) {
    std::string fifo = root_ / name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::optional<int> outcome = EndsByItself([&] {
      GradeResult result;
      try {
        GradeExcelTask(fifo, criteria, result, root_.path() + "/");
        return 1;
      } catch (const AutomationError&) {
        return 3;
      }
    });
    EXPECT_EQ(outcome, std::optional<int>(3)) << name;
  }
}

#endif

}  // namespace
