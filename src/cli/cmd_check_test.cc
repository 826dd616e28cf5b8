// quizhost-grade check: one small criteria file per kind of finding, the shipped demo criteria, the
// exit codes and the JSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"
#include "cli/tool_test_support.h"

namespace {

// Resolves a name against the shipped web root in the source tree.
std::string Demo(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/dist/web/nginx/webroot/" + name; }

// A clean Word question: one paragraph, bold for 4 points.
const char kWordBase[] =
    "[score]\nall_score=4\n[msg]\npath=w.ini\n[paragraph]\nnum=1\np1=标题\n[p1]\nbold=-1\nscore_bold=4\n";
// Feedback texts keyed by check name. They must cover every check the base sets (here bold), or
// the checker reports feedback-missing.
const char kWordTexts[] = "[msg]\nbold=没有加粗\nalign=的对齐方式不正确\ncolor=的颜色不正确\nsize=的字号不正确\nspace=间距不正确\n";
// A clean Excel question on the demo workbook's title.
const char kExcelBase[] =
    "[score]\nall_score=2\ntitle_content=1\ntitle_bold=1\n[msg]\npath=x.ini\n[items]\ntitle=1\n[title]\nrow_num=1\n"
    "col_num=1\ncontent=销售统计表\nbold=-1\n";
const char kExcelTexts[] = "[msg]\ntitle=的内容不正确\nbold=没有加粗\n";

// criteria is converted to GBK before raw is appended, so raw can carry bytes that no conversion
// would produce, such as invalid GBK.
struct Case {
  const char* name;
  const char* kind;       // word or excel
  std::string criteria;   // UTF-8, converted to GBK
  std::string raw;        // bytes appended as they are
  int line;               // of the one finding expected
  const char* code;
  const char* message;    // part of the message
  const char* texts;      // feedback file, UTF-8
  const char* file;       // working file below the demo web root, or nullptr
};

std::vector<Case> Cases() {
  std::string w = kWordBase, x = kExcelBase;
  return {
      {"unknown key", "word", w + "blod=-1\n", "", 11, "unknown-key", "did you mean `bold`?", kWordTexts, nullptr},
      {"unknown section", "word", w + "[tabel]\nrow=3\n", "", 11, "unknown-section", "did you mean [table]?", kWordTexts, nullptr},
      {"alignment out of range", "word", w + "alignment=7\n", "", 11, "value-range", "`alignment` = 7 is not one of", kWordTexts, nullptr},
      {"colour not a number", "word", w + "color=red\n", "", 11, "value-type", "not a colour number", kWordTexts, nullptr},
      {"colour in capitals", "word", w + "color=0000FF\n", "", 11, "value-type", "lower case (0000ff)", kWordTexts, nullptr},
      {"size of zero", "word", w + "size=0.000000\n", "", 11, "value-range", "a size must be above 0", kWordTexts, nullptr},
      {"size not in the printed form", "word", w + "size=12\n", "", 11, "value-type", "(write 12.000000)", kWordTexts, nullptr},
      {"Excel bold 1", "excel", x + "italic=1\n", "", 14, "value-range", "`italic` = 1 is not one of -1,0",
       "[msg]\ntitle=t\nbold=b\nitalic=i\n", nullptr},
      {"score sum", "word", "[score]\nall_score=5\n" + w.substr(20), "", 2, "score-sum", "all_score is 5 but the checks can earn 4",
       kWordTexts, nullptr},
      {"feedback text missing", "word", w, "", 4, "feedback-missing", "`bold` has no text in score/info/w.ini", "[msg]\nsize=x\n", nullptr},
      {"invalid GBK", "word", w, "; \x80\x41\n", 11, "encoding-gbk", "not valid GBK", kWordTexts, nullptr},
      {"UTF-8 saved by mistake", "word", w, "; 说明\n", 11, "encoding-utf8", "save the file as GBK", kWordTexts, nullptr},
      {"duplicate key", "word", w + "bold=0\n", "", 11, "duplicate-key", "the graders read the first one (line 9)", kWordTexts, nullptr},
      {"line without a value", "word", w + "italic -1\n", "", 11, "no-value", "has no \\\"=\\\"", kWordTexts, nullptr},
      {"points without a check", "word", w + "score_italic=2\n", "", 11, "dead-points", "`italic` is not set", kWordTexts, nullptr},
      {"Excel points without a check", "excel",
       "[score]\nall_score=2\ntitle_content=1\ntitle_bold=1\ntitle_italic=3\n" + x.substr(std::string(x).find("[msg]")), "", 5,
       "dead-points", "title_italic has points but `italic` is not set in [title]", kExcelTexts, nullptr},
      {"spaceafter alone", "word", w + "spaceafter=6.000000\n", "", 11, "needs-key", "without spacebefore", kWordTexts, nullptr},
      {"entry beyond num", "word",
       "[score]\nall_score=4\n[msg]\npath=w.ini\n[paragraph]\nnum=1\np1=标题\np2=其他\n[p1]\nbold=-1\nscore_bold=4\n", "", 8,
       "beyond-num", "`p2` is never read: [paragraph] num is 1", kWordTexts, nullptr},
      {"repeated section", "word", w + "[paragraph]\n", "", 11, "duplicate-section", "read only its first appearance", kWordTexts, nullptr},
      {"row beyond the working file", "excel",
       "[score]\nall_score=1\ntitle_content=1\n[msg]\npath=x.ini\n[items]\ntitle=1\n[title]\nrow_num=9\ncol_num=1\n", "", 9,
       "beyond-file", "row 9 lies beyond the working file's used range A1:D6", kExcelTexts, "operation/1001/excel/2.xlsx"},
      {"cell of a missing table", "word",
       "[score]\nall_score=1\n[msg]\npath=w.ini\n[paragraph]\nnum=1\np1=春天来了\n[p1]\nbold=-1\nscore_bold=1\n[cell]\ncheck=1-1\n", "",
       12, "beyond-file", "cell 1-1 names a table cell, but the working file has no table", kWordTexts, "operation/1001/word/1.docx"},
      {"paragraph not in the working file", "word",
       "[score]\nall_score=1\n[msg]\npath=w.ini\n[paragraph]\nnum=1\np1=夏天\n[p1]\nbold=-1\nscore_bold=1\n", "", 7,
       "beyond-file", "`p1` = `夏天` begins no paragraph of the working file", kWordTexts, "operation/1001/word/1.docx"},
  };
}

// Each case gets a fresh root laid out as score/<kind>/q.ini, with a feedback file under
// score/info named to match the path= entry of its [msg] section.
TEST(CmdCheck, EachFindingOnASmallFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir root;
    std::string criteria = root / (std::string("score/") + c.kind + "/q.ini");
    WriteFile(criteria, Utf8ToGbk(c.criteria) + c.raw);
    WriteFile(root / (std::string("score/info/") + (c.kind == std::string("word") ? "w.ini" : "x.ini")), Utf8ToGbk(c.texts));
    std::vector<std::string> args = {"check", criteria, "--json"};
    if (c.file) args.insert(args.end(), {"--file", Demo(c.file)});
    ToolRun run = RunGradeTool(args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    // The expected prefix follows the exact spacing of the JSON that CheckCommand writes, so the
    // line and the code are matched together.
    std::string expected = "{\"line\": " + std::to_string(c.line) + ", \"code\": \"" + c.code + "\", \"message\": ";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // Exactly one finding.
    EXPECT_EQ(run.out.find("{\"line\"", run.out.find("{\"line\"") + 1), std::string::npos) << run.out;
  }
}

// Clean files must exit 0 and print nothing in text form. The demo criteria are checked against
// their own working files.
TEST(CmdCheck, TheCleanFilesAndTheDemoCriteriaHaveNoFinding) {
  TempDir root;
  WriteFile(root / "score/word/q.ini", Utf8ToGbk(kWordBase));
  WriteFile(root / "score/info/w.ini", Utf8ToGbk(kWordTexts));
  // 支 in GBK (D6 A7) is also a valid UTF-8 sequence by chance: no finding for it.
  WriteFile(root / "score/word/r.ini", Utf8ToGbk(std::string(kWordBase) + "; 支\n"));
  WriteFile(root / "score/excel/q.ini", Utf8ToGbk(kExcelBase));
  WriteFile(root / "score/info/x.ini", Utf8ToGbk(kExcelTexts));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", root / "score/word/q.ini"},
           {"check", root / "score/word/r.ini"},
           {"check", root / "score/excel/q.ini", "--file", Demo("operation/1001/excel/2.xlsx")},
           {"check", Demo("score/word/1.ini"), "--file", Demo("operation/1001/word/1.docx")},
           {"check", Demo("score/excel/2.ini"), "--file", Demo("operation/1001/excel/2.xlsx")},
           {"check", Demo("score/windows/3.ini")},
       }) {
    ToolRun run = RunGradeTool(args);
    EXPECT_EQ(run.exit_code, 0) << args[1] << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << args[1];
  }
}

// The text form is "path:line: message [code]". A missing file and a directory both exit with 2.
TEST(CmdCheck, TextFormNamesFileAndLineAndUnreadableFilesExitWith2) {
  TempDir root;
  WriteFile(root / "score/word/q.ini", Utf8ToGbk(std::string(kWordBase) + "blod=-1\n"));
  WriteFile(root / "score/info/w.ini", Utf8ToGbk(kWordTexts));
  ToolRun run = RunGradeTool({"check", root / "score/word/q.ini"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, root / "score/word/q.ini" + ":11: unknown key `blod` in [p1] — did you mean `bold`? [unknown-key]\n");
  EXPECT_EQ(RunGradeTool({"check", root / "score/word/none.ini"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"check", root.path()}).exit_code, 2);
  // Neither the folder nor the sections tell the kind.
  WriteFile(root / "other.ini", "[x]\ny=1\n");
  EXPECT_EQ(RunGradeTool({"check", root / "other.ini"}).exit_code, 2);
}

}  // namespace
