// quizhost-grade criteria: criteria written from a model answer give the model answer the full mark
// and the untouched original nothing, pass the checker, and never overwrite an author's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"
#include "cli/tool_test_support.h"

namespace {

std::string Source(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/" + name; }

// Returns the raw JSON text of a field up to the next comma or brace, so strings keep their
// quotes, and "?" when the field is absent. The + 4 skips the two quotes, the colon and the space;
// for example, "score" in {"score": 10} gives 10.
std::string Field(const std::string& json, const std::string& name) {
  size_t at = json.find("\"" + name + "\": ");
  if (at == std::string::npos) return "?";
  at += name.size() + 4;
  return json.substr(at, json.find_first_of(",}", at) - at);
}

// original_score is what the untouched original must score against the written criteria.
struct RoundTrip {
  const char* kind;
  const char* original;
  const char* model;
  int full_mark;
  int original_score;  // the least the grader allows
};

// Each pair is written into a fresh root with the name q and its own full mark. Then both files
// are graded, and the checker runs against the original as the working file.
TEST(CmdCriteria, ModelAnswerGetsTheFullMarkAndTheOriginalNothing) {
  const RoundTrip cases[] = {
      {"word", "dist/web/nginx/webroot/operation/1001/word/1.docx", "tests/fixtures/demo/answers/1.docx", 10, 0},
      {"excel", "dist/web/nginx/webroot/operation/1001/excel/2.xlsx", "tests/fixtures/demo/answers/2.xlsx", 10, 0},
      {"word", "tests/fixtures/authoring/report_original.docx", "tests/fixtures/authoring/report_model.docx", 20, 0},
      {"word", "tests/fixtures/authoring/notice_original.docx", "tests/fixtures/authoring/notice_model.docx", 25, 0},
      {"excel", "tests/fixtures/authoring/sales_original.xlsx", "tests/fixtures/authoring/sales_model.xlsx", 30, 0},
      {"excel", "tests/fixtures/authoring/stock_original.xlsx", "tests/fixtures/authoring/stock_model.xlsx", 12, 0},
      {"excel", "tests/fixtures/authoring/roster_original.xlsx", "tests/fixtures/authoring/roster_model.xlsx", 6, 0},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.model);
    TempDir root;
    ToolRun written = RunGradeTool({"criteria", c.kind, Source(c.original), Source(c.model), "--out", root.path(),
                                    "--name", "q", "--full-mark", std::to_string(c.full_mark)});
    ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
    std::string criteria = root / (std::string("score/") + c.kind + "/q.ini");
    std::string bytes = ReadFile(criteria);
    // GBK, with a header naming both files.
    EXPECT_EQ(bytes.find("; original: " + Source(c.original)), bytes.find("; original:")) << bytes;
    EXPECT_NE(bytes.find("; model answer: " + Source(c.model)), std::string::npos);
    // The feedback file is named by kind plus name, so here wordq.ini or excelq.ini.
    EXPECT_NE(ReadFile(root / (std::string("score/info/") + c.kind + "q.ini")).find("[msg]"), std::string::npos);

    ToolRun model = RunGradeTool({"grade", c.kind, Source(c.model), criteria, "--json"});
    EXPECT_EQ(Field(model.out, "full_mark"), std::to_string(c.full_mark)) << model.out << GbkToUtf8(bytes);
    EXPECT_EQ(Field(model.out, "score"), std::to_string(c.full_mark)) << model.out << GbkToUtf8(bytes);
    ToolRun original = RunGradeTool({"grade", c.kind, Source(c.original), criteria, "--json"});
    EXPECT_EQ(Field(original.out, "score"), std::to_string(c.original_score)) << original.out << GbkToUtf8(bytes);

    ToolRun check = RunGradeTool({"check", criteria, "--file", Source(c.original)});
    EXPECT_EQ(check.exit_code, 0) << check.out << GbkToUtf8(bytes);
  }
}

// No --name is given, so the name comes from the model answer's stem.
TEST(CmdCriteria, WritesTheDemoWordQuestionsChecks) {
  TempDir root;
  ASSERT_EQ(RunGradeTool({"criteria", "word", Source("dist/web/nginx/webroot/operation/1001/word/1.docx"),
                          Source("tests/fixtures/demo/answers/1.docx"), "--out", root.path()})
                .exit_code,
            0);
  // Default name: the model answer's base name; feedback file beside the shipped ones' layout.
  std::string criteria = GbkToUtf8(ReadFile(root / "score/word/1.ini"));
  for (const char* expected : {"[score]\r\nall_score=10\r\n", "[msg]\r\npath=word1.ini\r\n", "p1=春天来了", "alignment=1\r\n",
                               "bold=-1\r\n", "size=16.000000\r\n", "italic=-1\r\n", "underline=1\r\n"})
    EXPECT_NE(criteria.find(expected), std::string::npos) << expected << "\n" << criteria;
  std::string texts = GbkToUtf8(ReadFile(root / "score/info/word1.ini"));
  for (const char* expected : {"bold=没有加粗\r\n", "italic=没有设为倾斜\r\n", "underline=没有加单下划线\r\n", "size=的字号不正确\r\n"})
    EXPECT_NE(texts.find(expected), std::string::npos) << expected << "\n" << texts;
}

TEST(CmdCriteria, RefusesWhatItCannotDoWell) {
  TempDir root;
  std::string original = Source("dist/web/nginx/webroot/operation/1001/excel/2.xlsx");
  std::string model = Source("tests/fixtures/demo/answers/2.xlsx");
  // Nothing graded differs.
  ToolRun same = RunGradeTool({"criteria", "excel", original, original, "--out", root.path()});
  EXPECT_EQ(same.exit_code, 2);
  EXPECT_NE(same.err.find("differs from the original in nothing"), std::string::npos) << same.err;
  // An existing criteria file is left as it is.
  WriteFile(root / "score/excel/2.ini", "mine");
  ToolRun exists = RunGradeTool({"criteria", "excel", original, model, "--out", root.path()});
  EXPECT_EQ(exists.exit_code, 2);
  EXPECT_EQ(ReadFile(root / "score/excel/2.ini"), "mine");
  // A full mark of 0 and the windows kind are both refused with exit 2.
  EXPECT_EQ(RunGradeTool({"criteria", "excel", original, model, "--out", root.path(), "--name", "x", "--full-mark", "0"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"criteria", "windows", original, model}).exit_code, 2);
}

}  // namespace
