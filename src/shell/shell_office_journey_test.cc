// The candidate's journey with the real editor: the installed shell on the demo exam under Xvfb,
// each "open file" link pressed, the Word and Excel files edited in real LibreOffice windows through
// LibreOffice's scripting interface (tests/office/candidate.py), the file operation done in the
// mapped drive, the grading button pressed, and full marks on the results page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "platform/http_client.h"
#include "platform/office_profile.h"
#include "platform/process.h"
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

// The results page: each of the three questions done, with its full mark (not 0).
void ExpectFullMarks(const std::string& results) {
  for (const char* kind : {"word", "excel", "windows"}) {
    std::smatch row;
    std::regex pattern(std::string("data-type=\"") + kind +
                       "\"[^>]*data-rs=\"1\"><td>[^<]*</td><td class=\"score\">([0-9]+)</td><td>([0-9]+)</td>");
    ASSERT_TRUE(std::regex_search(results, row, pattern)) << kind << " not done:\n" << results;
    EXPECT_EQ(row[1].str(), row[2].str()) << kind << " score is not the full mark";
    EXPECT_NE(row[2].str(), "0") << kind;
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
  fs::create_directories(install_.home() / "Desktop");
  fs::create_symlink(folder / "说明.txt", install_.home() / "Desktop/说明.txt");
  ASSERT_TRUE(fs::create_directory(drive / "考生文件夹/temp.bak"));
  ASSERT_EQ(RunProcess({"trash-put", (drive / "考生文件夹/temp.bak").string()}, "", 30000), 0);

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
  ExpectFullMarks(results);
  EXPECT_EQ(ReadFile(install_.boxes()), "") << "a message box came up";
  EXPECT_TRUE(shell.Running());
  shell.Stop();
  EXPECT_EQ(ReadFile(bookmarks), "") << "the shell's bookmark stays after its end";
}

INSTANTIATE_TEST_SUITE_P(Shell, OfficeJourneyTest,
                         ::testing::Values(Pass{"OwnFormats", "1.docx", "2.xlsx"},
                                           Pass{"LegacyFormats", "1.doc", "2.xls"}),
                         [](const ::testing::TestParamInfo<Pass>& info) { return std::string(info.param.name); });

// The offices on `profile` that show windows (not the headless one that makes a new profile).
std::vector<ProcessInfo> EditorOffices(const std::string& profile) {
  std::vector<ProcessInfo> offices = OfficesOnProfile(profile);
  offices.erase(std::remove_if(offices.begin(), offices.end(),
                               [](const ProcessInfo& p) {
                                 return std::find(p.argv.begin(), p.argv.end(), "--headless") != p.argv.end();
                               }),
                offices.end());
  return offices;
}

// The editor the shell starts ahead: on the user's own profile, prepared before it starts, once the
// start page has been asked for (its start would hold up the page's), and ended with the shell when
// it shows no window.
TEST(CandidateEditor, StartsWithTheShellOnAPreparedProfileAndEndsWithItWhenIdle) {
  if (FindProgram("soffice").empty()) GTEST_SKIP() << "LibreOffice is not installed";
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Installation install;
  ASSERT_TRUE(install.ok());
  install.Set("platform", "editor_prestart", "1");
  install.Export(display);
  const std::string profile = (install.home() / ".config/libreoffice/4").string();
  // A profile the office has used already, so that the office itself is what waits for the page.
  ASSERT_EQ(RunProcess({"soffice", "--headless", "--norestore", "--terminate_after_init"}, "", 120000), 0);
  ASSERT_TRUE(WaitUntil([&] { return EditorOffices(profile).empty(); }, 60000, 100)) << "the office making the profile stays";
  // The start page is held for a while once asked for, so that an office started before the page
  // has loaded is seen for sure, not only when it beats a poll.
  const fs::path asked = install.dir() / "start-page-asked";
  const fs::path front = install.dir() / "web/nginx/webroot/index.php";
  std::string script = ReadFile(front);
  ASSERT_EQ(script.rfind("<?php\n", 0), 0u);
  script.insert(6, "if (strpos($_SERVER['REQUEST_URI'], '/exam/index') === 0) { touch('" + asked.string() +
                       "'); usleep(1500000); }\n");
  WriteFile(front, script);
  ShellProcess shell(install);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(asked) || !shell.Running(); }, 60000, 20));
  EXPECT_FALSE(WaitUntil([&] { return !EditorOffices(profile).empty(); }, 1000, 50))
      << "the office started before the start page had loaded";
  ASSERT_TRUE(WaitUntil([&] { return !EditorOffices(profile).empty() || !shell.Running(); }, kEditorBudgetMs, 500))
      << "no office on " << profile;
  // No window of its own: the candidate sees only the shell until a file is opened.
  EXPECT_TRUE(Capture({"xdotool", "search", "--onlyvisible", "--name", "LibreOffice"}).empty());
  // Its Writer and Calc are readied in the background, hidden: their libraries come into the office
  // while still no window of it shows. The office that is looked at is the one readied: an office
  // may end and start again once (a new process) while it finishes a profile.
  auto mapped = [](pid_t pid, const char* library) {
    return ReadFile("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
  };
  pid_t readied = 0;
  EXPECT_TRUE(WaitUntil([&] {
    for (const ProcessInfo& office : EditorOffices(profile))
      if (mapped(office.pid, "libswlo.so") && mapped(office.pid, "libsclo.so")) readied = office.pid;
    return readied != 0;
  }, kEditorBudgetMs, 500)) << "Writer and Calc were not readied";
  EXPECT_EQ(EditorOffices(profile).size(), 1u);
  std::string settings = ReadFile(profile + "/user/registrymodifications.xcu");
  EXPECT_NE(settings.find("<prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value>"),
            std::string::npos)
      << settings;
  EXPECT_NE(settings.find("oor:name=\"ooSetupLastVersion\""), std::string::npos);
  EXPECT_TRUE(Capture({"xdotool", "search", "--onlyvisible", "--name", "LibreOffice"}).empty());
  shell.Stop();
  if (readied != 0) {
    EXPECT_TRUE(WaitUntil([&] { return kill(readied, 0) != 0; }, 60000, 250)) << "the idle office outlived the shell";
  }
}

// A desktop session on the private display as a login starts one: its own message bus, a window
// manager (openbox) and the input method (fcitx5, pinyin). Every process that runs on this bus (the
// shell, the editor, the file manager, the services the bus started) is stopped at the end.
class DesktopSession {
 public:
  explicit DesktopSession(const fs::path& runtime) : bus_("unix:path=" + (runtime / "session-bus").string()) {
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
    bus_pid_ = SpawnTiedProcess(FindProgram("dbus-daemon"), {"dbus-daemon", "--session", "--nofork", "--address=" + bus_});
    ready_ = bus_pid_ > 0 && WaitUntil([&] { return fs::exists(runtime / "session-bus"); }, 30000);
    wm_pid_ = SpawnTiedProcess(FindProgram("openbox"), {"openbox"});
    im_pid_ = SpawnTiedProcess(FindProgram("fcitx5"), {"fcitx5"});
    // The input method owns its name on the bus once it takes keys.
    ready_ = ready_ && wm_pid_ > 0 && im_pid_ > 0 &&
             WaitUntil([] { return Capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                            "string:org.fcitx.Fcitx5"})
                                        .find("boolean true") != std::string::npos; },
                       60000, 250);
  }
  ~DesktopSession() {
    const std::string entry = "DBUS_SESSION_BUS_ADDRESS=" + bus_;
    auto on_bus = [&] {
      std::vector<pid_t> found;
      for (const ProcessInfo& p : ListProcesses()) {
        std::string environment = ReadFile("/proc/" + std::to_string(p.pid) + "/environ");
        if (p.pid != getpid() && (environment.find(entry + '\0') == 0 ||
                                  environment.find('\0' + entry + '\0') != std::string::npos))
          found.push_back(p.pid);
      }
      return found;
    };
    for (pid_t pid : on_bus()) kill(pid, SIGTERM);
    WaitUntil([&] { return on_bus().empty(); }, 10000, 200);
    for (pid_t pid : on_bus()) kill(pid, SIGKILL);
    for (pid_t leader : {im_pid_, wm_pid_, bus_pid_})
      if (leader > 0) KillProcessGroup(leader);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool ready() const { return ready_; }

 private:
  std::string bus_;
  pid_t bus_pid_ = -1, wm_pid_ = -1, im_pid_ = -1;
  bool ready_ = false;
};

// The candidate's journey as a person makes it: the desktop's own opener and editor (started ahead
// by the shell), the installed file manager, Chinese typed through the input method, and nothing
// but keys sent to real windows (tests/desktop/candidate_desktop.py), to full marks.
class DesktopJourneyTest : public OfficeJourneyTest {
 protected:
  void SetUp() override {
    for (const char* program : {"thunar", "openbox", "fcitx5", "dbus-daemon", "xdotool", "import", "soffice"})
      if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed (tools/setup.sh installs it)";
    OfficeJourneyTest::SetUp();
    if (HasFatalFailure()) return;
    install_.Set("platform", "opener", "xdg-open");
    install_.Set("platform", "editor_prestart", "1");
    shots_ = fs::path(QUIZHOST_BINARY_DIR) / "journey-screenshots";
    fs::remove_all(shots_);
    fs::create_directories(shots_);
  }

  testing::AssertionResult Act(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(QUIZHOST_SOURCE_DIR) + "/tests/desktop/candidate_desktop.py",
                                     shots_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // From the installation folder, so that whatever it starts is this installation's to stop.
    int code = RunProcess(argv, install_.dir().string(), kEditBudgetMs * 2);
    if (code == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the candidate's " << args.front() << " steps failed (exit " << code
                                       << "): " << ReadFile(shots_ / "failure.txt") << "screenshots in " << shots_;
  }

  void Shot(const std::string& name) {
    RunProcess({"import", "-window", "root", (shots_ / (name + ".png")).string()}, "", 60000);
  }

  fs::path shots_;
};

TEST_F(DesktopJourneyTest, ThreeQuestionsWithKeysInTheInstalledProgramsToFullMarks) {
  ScopedEnv lang("LANG", "zh_CN.UTF-8");
  ScopedEnv lc_all("LC_ALL", "zh_CN.UTF-8");
  ScopedEnv language("LANGUAGE", "zh_CN");
  ScopedEnv gtk_im("GTK_IM_MODULE", "fcitx");
  ScopedEnv qt_im("QT_IM_MODULE", "fcitx");
  ScopedEnv xim("XMODIFIERS", "@im=fcitx");
  install_.Export(display_);
  fs::create_directories(install_.home() / "Desktop");  // as a login's desktop folder set-up makes it
  DesktopSession session(install_.home().parent_path() / "run");
  ASSERT_TRUE(session.ready()) << "the session bus, the window manager or the input method did not start";
  ShellProcess shell(install_);
  ASSERT_TRUE(WaitUntil([&] { return install_.CountInLog("GET /exam/index/height/700 ") > 0 || !shell.Running(); },
                        120000, 200)) << "step start page: not loaded";
  ASSERT_TRUE(shell.Running());
  ASSERT_TRUE(WaitUntil([] { return !FindMainWindow(true).empty(); }, 30000)) << "step start page: no window";
  // The editor starts with the shell, on the profile the desktop's opener uses.
  const std::string profile = (install_.home() / ".config/libreoffice/4").string();
  ASSERT_TRUE(WaitUntil([&] { return !EditorOffices(profile).empty(); }, kEditorBudgetMs, 500))
      << "step editor ahead: no office runs on " << profile;
  Shot("00-start-page");

  ASSERT_TRUE(Keys({"Tab", "Return"})) << "step word link";
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("1.docx"); }, kEditorBudgetMs, 250)) << "step word link: no Writer window";
  ASSERT_TRUE(Act({"word", Operation("word/1.docx").string()}));

  ASSERT_TRUE(Keys({"Tab", "Return"})) << "step excel link";
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("2.xlsx"); }, kEditorBudgetMs, 250)) << "step excel link: no Calc window";
  ASSERT_TRUE(Act({"excel", Operation("excel/2.xlsx").string()}));

  ASSERT_TRUE(Keys({"Tab", "Return"})) << "step file-operation link";
  ASSERT_TRUE(WaitUntil([] { return EditorWindow("3.txt"); }, kEditorBudgetMs, 250)) << "step file-operation link";
  const fs::path folder = install_.home() / "C盘/考生文件夹";
  ASSERT_TRUE(Act({"files", Operation("windows/3.txt").string(), folder.string(), (install_.home() / "Desktop").string()}));
  EXPECT_TRUE(fs::is_symlink(install_.home() / "Desktop/说明.txt"));
  EXPECT_TRUE(fs::is_directory(install_.home() / ".local/share/Trash/files/temp.bak"));

  ASSERT_TRUE(Keys({"Tab", "Return"})) << "step grading button";
  ASSERT_TRUE(WaitUntil([&] { return install_.CountInLog("GET /check/exam/rid/1001 ") > 0; }, kEditorBudgetMs, 500))
      << "step grading: " << install_.AccessLog();
  std::string results = HttpGet("127.0.0.1", install_.port(), "exam/results");
  Shot("99-results");
  ExpectFullMarks(results);
  EXPECT_EQ(ReadFile(install_.boxes()), "") << "a message box came up";
}

}  // namespace
