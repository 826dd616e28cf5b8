// quizhost-grade grade word and inspect, run as the program they are.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "cli/tool_test_support.h"
#include "platform/code_page.h"
#include "platform/process.h"

namespace {


std::string WordFixture(const std::string& name) {
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/word/" + name;
}

TEST(CmdWord, GradeWordUsesTheCriteriaWebRoot) {
  TempDir root;
  WriteFile(root / "score/info/m.ini", "[msg]\nsize=SIZE\n");
  WriteFile(root / "score/word/q.ini",
            Utf8ToGbk("[msg]\npath=m.ini\n[score]\nall_score=4\n[paragraph]\np1=第一章\np2=Indented\n"
                      "[p1]\nsize=16.000000\nscore_size=4\n[p2]\nsize=1.000000\n"));
  ToolRun o = RunGradeTool({"grade", "word", WordFixture("paragraphs.docx"), root / "score/word/q.ini", "--json"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "{\"status\": 0, \"full_mark\": 4, \"score\": 4, \"done\": true, \"feedback\": \"第1段SIZE<br>\"}\n");
  o = RunGradeTool({"grade", "word", root / "none.docx", root / "score/word/q.ini"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.out.find("status: -2"), std::string::npos);
  EXPECT_NE(o.out.find("未找到相应文件<br>"), std::string::npos);
}

// Grading a document never speaks HTTP nor reads a shell link, so the program must not load the HTTP
// library, the shell-link library or what the latter pulls in.
TEST(CmdWord, GradingLoadsNoHttpLibrary) {
  TempDir root;
  WriteFile(root / "q.ini", "[score]\nall_score=1\n");
  ToolRun o;
  {
    ScopedEnv trace("LD_DEBUG", "libs");
    o = RunGradeTool({"grade", "word", WordFixture("paragraphs.docx"), root / "q.ini"});
  }
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.err.find("libzip.so"), std::string::npos) << "the loader's trace is missing";
  for (const char* library : {"libcurl", "liblnk", "libbfio"})
    EXPECT_EQ(o.err.find(library), std::string::npos) << library;
}

// The program writes through C's stdio and sets up no C++ standard streams, whose start-up (their
// locale and its facets) every process would pay: nothing in it may include <iostream>.
TEST(CmdWord, TheProgramSetsUpNoStandardStreams) {
  const std::string program = std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade";
  FILE* symbols = popen(("nm -C --defined-only '" + program + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(symbols, nullptr);
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, symbols)) > 0;) text.append(buffer, n);
  pclose(symbols);
  if (text.empty()) GTEST_SKIP() << "nm (binutils) cannot list the program's symbols";
  EXPECT_NE(text.find(" main"), std::string::npos);
  EXPECT_EQ(text.find("std::ios_base::Init::Init"), std::string::npos);
}

// The office's runtime is loaded by the one path that converts a legacy file, and by no other.
TEST(CmdWord, LoadsTheOfficeRuntimeOnlyForLegacyFiles) {
  TempDir root;
  WriteFile(root / "q.ini", "[score]\nall_score=1\n[paragraph]\np1=x\n[p1]\nsize=12.000000\n");
  struct Case {
    std::string document;
    bool legacy;
  } cases[] = {{"paragraphs.docx", false}, {"two.doc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    if (c.legacy && FindProgram("soffice").empty()) continue;  // nothing to convert with
    ToolRun o = RunGradeTool({"grade", "word", WordFixture(c.document), root / "q.ini", "--json"}, {"LD_DEBUG=libs"});
    EXPECT_EQ(o.exit_code, 0) << o.out;
    EXPECT_NE(o.out.find("\"status\": 0"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("calling init"), std::string::npos);  // the loader did report
    for (const char* library : {"libuno_", "libquizhost-office", "/libreoffice/program/"})
      EXPECT_EQ(o.err.find(library) != std::string::npos, c.legacy) << library;
  }
}

TEST(CmdWord, BadArgumentsAndAutomationErrorsExitWith2) {
  TempDir root;
  WriteFile(root / "q.ini", "[table]\nrow=3\n");
  WriteFile(root / "bad.docx", "PK\x03\x04 damaged");
  EXPECT_EQ(RunGradeTool({"grade", "word", WordFixture("merged.docx"), root / "q.ini"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"grade", "word", WordFixture("two.docx")}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"grade", "word", WordFixture("two.docx"), root / "q.ini", "--bogus"}).exit_code, 2);
  EXPECT_EQ(RunGradeTool({"inspect", root / "bad.docx"}).exit_code, 2);
}

TEST(CmdWord, InspectShowsCriteriaTextForms) {
  ToolRun o = RunGradeTool({"inspect", WordFixture("paragraphs.docx")});
  EXPECT_EQ(o.exit_code, 0);
  for (const char* expected : {
           "paragraphs: 14\n",
           "paragraph 2: text=\"第一章 总则\"\n  size=16.000000 fontname=黑体 color=0000ff bold=-1",
           // A character outside GBK is shown as it is, not as "?".
           "paragraph 7: text=\"Tab\\there\\vafter break 7 end \xF0\x9F\x98\x80\"",
           "firstlineindent=21.000000 spacebefore=6.000000 spaceafter=12.000000 linespace=18.000000 wcount=16\n",
           "picture itemindex=1: pheight=36.000000 pwidth=72.000000 pbrightless=0.850000\n",
           "tables: 0\n",
       })
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected;
  o = RunGradeTool({"inspect", WordFixture("table.docx")});
  EXPECT_EQ(o.exit_code, 0);
  for (const char* expected : {
           "table 1: row=4 column=3 b_color=0 b_width=4\n",
           "  rc2-3: alignment=0 bold=0 color=ff000000 height=18.000000 italic=0 name=\"ＭＳ 明朝\" "
           "size=11.000000 text=\"合计\" texture=0 texture_bgp=0 texture_fgp=0 width=144.000000\n",
       })
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected;
}

}  // namespace
