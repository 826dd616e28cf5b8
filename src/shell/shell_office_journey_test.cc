// The candidate's journey with the real editor: the installed shell on the demo exam under Xvfb,
// each "open file" link pressed, the Word and Excel files edited in real LibreOffice windows through
// LibreOffice's scripting interface (tests/office/candidate.py), the file operation done in the
// mapped drive, the grading button pressed, and full marks on the results page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "platform/http_client.h"
#include "shell/shell_test_support.h"
#include "test_support.h"

namespace {

using namespace shelltest;

// LibreOffice's first start (a new profile) takes minutes on a loaded machine. The budgets of one
// pass stay under the test's own time limit (600 s), so that a failing step is reported, not killed.
constexpr int kEditorBudgetMs = 300000;
// The candidate's edits, in an editor that is already up.
constexpr int kEditBudgetMs = 120000;

// What the desktop opens a file with on a fresh machine (a home without any settings of its own).
TEST(DesktopDefaults, OfficeFilesOpenInWriterAndCalc) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv config_env("XDG_CONFIG_HOME", "");  // empty counts as unset
  ScopedEnv data_env("XDG_DATA_HOME", "");
  const std::string source = QUIZHOST_SOURCE_DIR;
  struct Case {
    std::string file;
    const char* application;
  } cases[] = {
      {source + "/dist/web/nginx/webroot/operation/1001/word/1.docx", "libreoffice-writer.desktop"},
      {source + "/tests/fixtures/word/two.doc", "libreoffice-writer.desktop"},
      {source + "/dist/web/nginx/webroot/operation/1001/excel/2.xlsx", "libreoffice-calc.desktop"},
      {source + "/tests/fixtures/excel/exam.xls", "libreoffice-calc.desktop"},
  };
  for (const Case& c : cases) {
    std::string type = Capture({"xdg-mime", "query", "filetype", c.file});
    type = type.substr(0, type.find_first_of(";\n"));
    EXPECT_EQ(Capture({"xdg-mime", "query", "default", type}), std::string(c.application) + "\n")
        << c.file << " (" << type << ")";
  }
}

struct Pass {
  const char* name;
  const char* word_answer;   // the name the Word answer is saved under
  const char* excel_answer;  // and the Excel answer
};

void PrintTo(const Pass& pass, std::ostream* out) { *out << pass.name; }

class OfficeJourneyTest : public ::testing::TestWithParam<Pass> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(install_.ok()) << "tools/install.sh failed, or the quizhost target is not built";
    ASSERT_FALSE(Capture({"sh", "-c", "command -v soffice"}).empty()) << "LibreOffice is not installed";
    uno_port_ = FreePort();
    // The editor the desktop would start, with a scripting connection for the test.
    install_.Set("platform", "opener",
                 "soffice --accept=socket,host=127.0.0.1,port=" + std::to_string(uno_port_) +
                     ";urp; --norestore --nologo --nofirststartwizard");
    install_.Set("platform", "opener_timeout", std::to_string(kEditorBudgetMs / 1000));
  }
  void TearDown() override {
    // The editor runs in the installation folder (the shell's working folder); it goes too.
    std::string dir = install_.dir().string();
    for (const ProcessInfo& p : ListProcesses()) {
      if (p.pid != getpid() && (p.cwd == dir || p.cwd.rfind(dir + "/", 0) == 0)) kill(p.pid, SIGKILL);
    }
    install_.KillLeftovers();
  }

  // Presses `keys` in the main window (there is no window manager to give it the focus).
  testing::AssertionResult Keys(const std::vector<std::string>& keys) {
    std::string window = FindMainWindow();
    if (window.empty()) return testing::AssertionFailure() << "no main window to press " << keys.front() << " in";
    if (!Xdotool({"windowfocus", "--sync", window})) return testing::AssertionFailure() << "cannot focus the main window";
    for (const auto& key : keys)
      if (!Xdotool({"key", "--window", window, "--clearmodifiers", key}))
        return testing::AssertionFailure() << "cannot press " << key;
    return testing::AssertionSuccess();
  }

  static bool EditorWindow(const std::string& name) {
    return !Capture({"xdotool", "search", "--onlyvisible", "--name", name + " - LibreOffice"}).empty();
  }

  // Runs the candidate's edits on `file` in the open editor, saved as `save_as` when not empty.
  testing::AssertionResult Edit(const char* kind, const fs::path& file, const std::string& save_as) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUIZHOST_SOURCE_DIR) + "/tests/office/candidate.py",
                                     std::to_string(uno_port_), kind, file.string()};
    if (!save_as.empty()) argv.push_back((file.parent_path() / save_as).string());
    int code = RunProcess(argv, "", kEditBudgetMs);
    if (code == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the candidate's " << kind << " edits failed (exit " << code
                                       << "); editor window still up: " << EditorWindow(file.filename().string());
  }

  fs::path Operation(const std::string& rest) const {
    return install_.dir() / "web/nginx/webroot/operation/1001" / rest;
  }

  VirtualDisplay display_;
  Installation install_;
  int uno_port_ = 0;
};

TEST_P(OfficeJourneyTest, OpenEditSaveGradeFullMarks) {
  const Pass& pass = GetParam();
  const fs::path bookmarks = install_.home() / ".config/gtk-3.0/bookmarks";
  install_.Export(display_);
  ShellProcess shell(install_);
  ASSERT_TRUE(WaitUntil([&] { return install_.CountInLog("GET /exam/index/height/700 ") > 0 || !shell.Running(); },
                        120000, 200));
  ASSERT_TRUE(shell.Running());
  ASSERT_TRUE(WaitUntil([] { return !FindMainWindow().empty(); }, 10000));
  // The drive the file-operation question names is a visible folder, in the side bar as "C:".
  const fs::path drive = install_.home() / "C盘";
  EXPECT_NE(ReadFile(bookmarks).find("file://" + install_.home().string() + "/C%E7%9B%98 C:\n"), std::string::npos);

  // The Word question's link: the document opens in a LibreOffice window; the candidate edits it.
  ASSERT_TRUE(Keys({"Tab", "Return"}));
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("1.docx"); }, kEditorBudgetMs, 500)) << "no Writer window";
  ASSERT_TRUE(Edit("word", Operation("word/1.docx"), pass.word_answer == std::string("1.docx") ? "" : pass.word_answer));
  ASSERT_TRUE(WaitUntil([] { return !EditorWindow("1.docx"); }, 60000, 500));

  ASSERT_TRUE(Keys({"Tab", "Return"}));
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("2.xlsx"); }, kEditorBudgetMs, 500)) << "no Calc window";
  ASSERT_TRUE(Edit("excel", Operation("excel/2.xlsx"), pass.excel_answer == std::string("2.xlsx") ? "" : pass.excel_answer));

  // The file operation, in the folder the bookmark leads to, with ordinary file calls.
  ASSERT_TRUE(Keys({"Tab", "Return"}));
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("3.txt"); }, kEditorBudgetMs, 500)) << "no window for 3.txt";
  fs::path folder = drive / "考生文件夹/练习";
  ASSERT_TRUE(fs::create_directory(folder));
  fs::copy_file(Operation("windows/3.txt"), folder / "说明.txt");
  ASSERT_EQ(chmod((folder / "说明.txt").c_str(), 0444), 0);

  // Answers saved under another name are what the exam grades in this pass.
  if (pass.word_answer != std::string("1.docx")) {
    fs::path config = install_.dir() / "web/nginx/webroot/inc/config.php";
    std::string text = ReadFile(config);
    for (auto [from, to] : {std::pair{"'1.docx'", pass.word_answer}, std::pair{"'2.xlsx'", pass.excel_answer}}) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::string(from).size(), "'" + std::string(to) + "'");
    }
    std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
  }

  ASSERT_TRUE(Keys({"Tab", "Return"}));  // the grading button
  ASSERT_TRUE(WaitUntil([&] { return install_.CountInLog("GET /check/exam/rid/1001 ") > 0; }, kEditorBudgetMs, 500))
      << install_.AccessLog();
  std::string results = HttpGet("127.0.0.1", install_.port(), "exam/results");
  for (const char* kind : {"word", "excel", "windows"}) {
    std::smatch row;
    std::regex pattern(std::string("data-type=\"") + kind +
                       "\"[^>]*data-rs=\"1\"><td>[^<]*</td><td class=\"score\">([0-9]+)</td><td>([0-9]+)</td>");
    ASSERT_TRUE(std::regex_search(results, row, pattern)) << kind << " not done:\n" << results;
    EXPECT_EQ(row[1].str(), row[2].str()) << kind << " score is not the full mark";
    EXPECT_NE(row[2].str(), "0") << kind;
  }
  EXPECT_EQ(ReadFile(install_.boxes()), "") << "a message box came up";
  EXPECT_TRUE(shell.Running());
  shell.Stop();
  EXPECT_EQ(ReadFile(bookmarks), "") << "the shell's bookmark stays after its end";
}

INSTANTIATE_TEST_SUITE_P(Shell, OfficeJourneyTest,
                         ::testing::Values(Pass{"OwnFormats", "1.docx", "2.xlsx"},
                                           Pass{"LegacyFormats", "1.doc", "2.xls"}),
                         [](const ::testing::TestParamInfo<Pass>& info) { return std::string(info.param.name); });

}  // namespace
