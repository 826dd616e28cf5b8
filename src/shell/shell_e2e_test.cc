// The installed shell under Xvfb with the real nginx, php-cgi and demo exam.
#include <gtest/gtest.h>

#include "common/fixed_texts.h"
#include "platform/http_client.h"
#include "shell/main_window_rules.h"
#include "shell/shell_test_support.h"
#include "webserver/port_setup.h"
#include "webserver/server_programs.h"

namespace {

using namespace shelltest;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(install_.ok()) << "tools/install.sh failed, or the quizhost target is not built";
  }
  void TearDown() override {
    // Whatever happened, nothing of the installation may keep running.
    install_.KillLeftovers();
  }

  // Starts the shell and waits for `page` in the access log and for its window.
  std::unique_ptr<ShellProcess> Start(const std::string& page, const char* answer = "yes") {
    install_.Export(display_, answer);
    auto shell = std::make_unique<ShellProcess>(install_);
    EXPECT_TRUE(WaitFor(
        "start page " + page,
        [&] {
          if (!splash_seen_) splash_seen_ = SplashOnScreen();
          return install_.CountInLog(page) > 0 || !shell->Running();
        },
        [&] { return Seen(); }, kWaitBudgetMs, 200));
    EXPECT_TRUE(shell->Running()) << Seen();
    EXPECT_TRUE(WaitFor("main window", [] { return !FindMainWindow().empty(); }, [&] { return Seen(); }));
    return shell;
  }

  // Focuses the main window (there is no window manager) and types `keys` one after the other, in
  // one xdotool run so that they arrive in order.
  void Keys(const std::vector<std::string>& keys) {
    std::string window = FindMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    std::vector<std::string> args = {"key", "--window", window, "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_TRUE(Xdotool(args));
  }

  // What a failed wait shows: the message boxes, the access log and the windows on the screen.
  std::string Seen() {
    return "message boxes:\n" + Boxes() + "access log:\n" + install_.AccessLog() + "windows:\n" +
           Capture({"xwininfo", "-root", "-children"});
  }

  // A Shift key press that the events page reports: once it is reported, everything the test sent
  // before it has been handled by the shell, so a refused event can be checked for without a fixed
  // wait.
  void Barrier(const std::string& window) {
    int before = Events("keydown-Shift");
    ASSERT_TRUE(Xdotool({"key", "--window", window, "shift"}));
    ASSERT_TRUE(WaitFor("a reported Shift key", [&] { return Events("keydown-Shift") > before; },
                        [&] { return Seen(); }));
  }

  // The splash picture, centred on the 1024 x 768 screen.
  static bool SplashOnScreen() {
    return Capture({"xwininfo", "-root", "-children"}).find("664x265+180+251") != std::string::npos;
  }

  int Events(const std::string& name) { return install_.CountInLog("GET /shelltest-event/" + name + "?"); }

  std::string Boxes() { return ReadFile(install_.boxes()); }

  VirtualDisplay display_;
  Installation install_;
  bool splash_seen_ = false;
};

// The start page of the demo exam at base + index + "/height/700" on the chosen port; an "open file"
// link reaches the opener with the working file's path; the grading button posts the three scores
// before the results page is fetched, which then shows them; Enter reaches the page throughout.
TEST_F(ShellTest, DemoExamStartPageOpenFileAndGrading) {
  // The recording opener shows no window; the shell would say so once this time limit has passed.
  install_.Set("platform", "opener_timeout", "3600");
  const std::string start = "GET /exam/index/height/700 ";
  auto shell = Start(start);
  ASSERT_TRUE(shell->Running());
  EXPECT_EQ(install_.CountInLog(start), 1);
  EXPECT_TRUE(splash_seen_) << "no splash during start-up";
  EXPECT_TRUE(WaitFor("splash gone after the start page", [] { return !SplashOnScreen(); }, [&] { return Seen(); },
                      kWaitBudgetMs, 200));
  std::string geometry = Capture({"xdotool", "getwindowgeometry", FindMainWindow()});
  EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 1000x700"), std::string::npos) << geometry;
  EXPECT_TRUE(fs::is_directory(install_.dir() / "download")) << "download folder";
  EXPECT_TRUE(fs::is_directory(install_.home() / "C盘/WORK")) << "drive C: as shipped: ~/C盘";
  std::string page = HttpGet("127.0.0.1", install_.port(), "exam/index/height/700");
  EXPECT_NE(page.find("javascript:void('fn="), std::string::npos) << "not the demo exam on the chosen port";

  // Tab reaches the first "open file" link (the Word question); Enter follows it.
  Keys({"Tab", "Return"});
  // The opener's line is complete once it ends in a newline (the file exists before it is written).
  ASSERT_TRUE(WaitFor("opener started", [&] {
    std::string opened = ReadFile(install_.opened());
    return !opened.empty() && opened.back() == '\n';
  }, [&] { return Seen(); }));
  EXPECT_EQ(ReadFile(install_.opened()),
            (fs::canonical(install_.dir()) / "web/nginx/webroot/operation/1001/word/1.docx").string() + "\n");

  // Three more tabs reach the grading button.
  Keys({"Tab", "Tab", "Tab", "Return"});
  const std::string results = "GET /check/exam/rid/1001 ";
  ASSERT_TRUE(WaitFor("results page", [&] { return install_.CountInLog(results) > 0; }, [&] { return Seen(); }));
  std::string log = install_.AccessLog();
  size_t shown = log.find(results);
  for (const char* kind : {"word", "excel", "windows"}) {
    size_t asked = log.find("GET /task/exam/type/" + std::string(kind) + " ");
    EXPECT_LT(asked, shown) << kind;
  }
  EXPECT_EQ(install_.CountInLog("POST /submit "), 3);
  EXPECT_LT(log.rfind("POST /submit "), shown) << "scores must be posted before the page is loaded";
  std::string shown_page = HttpGet("127.0.0.1", install_.port(), "check/exam/rid/1001");
  for (const char* bid : {"101", "102", "103"}) {
    EXPECT_NE(shown_page.find("data-bid=\"" + std::string(bid) + "\""), std::string::npos) << bid;
  }
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(Boxes(), "");
}

// F5 never reaches the page and never reloads it; Backspace edits a field; Enter reaches the page
// and leaves the window open. The right button is refused until [hook] rbt holds the unlock value,
// which takes effect at the next click without a restart. Closing answered "No" keeps the window.
TEST_F(ShellTest, KeysRightButtonAndCloseAnsweredNo) {
  install_.Set("server", "index", "shelltest.php/events");
  const std::string start = "GET /shelltest.php/events/height/700 ";
  auto shell = Start(start, "no");
  ASSERT_TRUE(WaitFor("page loaded", [&] { return Events("loaded") == 1; }, [&] { return Seen(); }));

  std::string window = FindMainWindow();
  ASSERT_TRUE(Xdotool({"mousemove", "--window", window, "40", "30", "click", "1"}));  // into the field
  // The keys go out only once the page has had the click, so that they meet a focused field.
  ASSERT_TRUE(WaitFor("click reported", [&] { return Events("mousedown-0") == 1; }, [&] { return Seen(); }));
  Keys({"F5", "End", "BackSpace", "Return"});
  ASSERT_TRUE(WaitFor("Enter reported", [&] { return Events("keydown-Enter") == 1; }, [&] { return Seen(); }));
  EXPECT_EQ(Events("value-ab"), 1) << "Backspace did not reach the field";
  EXPECT_EQ(Events("keydown-F5"), 0);
  EXPECT_EQ(install_.CountInLog(start), 1) << "F5 reloaded the page";
  EXPECT_EQ(Events("loaded"), 1);

  ASSERT_TRUE(Xdotool({"mousemove", "--window", window, "500", "400", "click", "3"}));
  Barrier(window);
  EXPECT_EQ(Events("mousedown-2"), 0) << "right button reached the page";
  EXPECT_EQ(Events("contextmenu"), 0);

  install_.Set("hook", "rbt", "570284612");  // not the unlock value
  ASSERT_TRUE(Xdotool({"mousemove", "--window", window, "500", "400", "click", "3"}));
  Barrier(window);
  EXPECT_EQ(Events("mousedown-2"), 0);

  install_.Set("hook", "rbt", "570284613");
  ASSERT_TRUE(Xdotool({"key", "--window", window, "Escape"}));
  ASSERT_TRUE(Xdotool({"mousemove", "--window", window, "500", "400", "click", "3"}));
  EXPECT_TRUE(WaitFor("context menu reported", [&] { return Events("contextmenu") == 1; }, [&] { return Seen(); }))
      << "right button still refused";
  EXPECT_EQ(Events("mousedown-2"), 1);
  ASSERT_TRUE(Xdotool({"key", "Escape"}));

  ASSERT_TRUE(SendCloseRequest(window));
  ASSERT_TRUE(WaitFor("close question", [&] { return !Boxes().empty(); }, [&] { return Seen(); }));
  EXPECT_EQ(Boxes(), std::string(FixedTextUtf8(TextId::kMainWindowTitle)) + "\t" +
                         FixedTextUtf8(TextId::kConfirmExit) + "\n");
  Barrier(window);  // the page still answers after "No"
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(FindMainWindow(true), window);
  EXPECT_EQ(install_.CountInLog("GET /logout.php "), 0);
}

// Closing answered "Yes" logs out on the chosen port, ends the shell with 0 and stops the servers.
TEST_F(ShellTest, CloseAnsweredYesLogsOutAndStopsServers) {
  auto shell = Start("GET /exam/index/height/700 ");
  ASSERT_TRUE(shell->Running());
  EXPECT_GE(install_.Processes().size(), 3u) << "shell, nginx and php-cgi";

  // The watchdog starts a new php-cgi within about a second of the old one's end.
  pid_t php = install_.ProcessNamed("php-cgi");
  ASSERT_GT(php, 0);
  kill(php, SIGKILL);
  EXPECT_TRUE(WaitFor("a new php-cgi", [&] { pid_t now = install_.ProcessNamed("php-cgi"); return now > 0 && now != php; }));
  EXPECT_TRUE(WaitFor("the exam served again",
                      [&] { return !HttpGet("127.0.0.1", install_.port(), "exam/results").empty(); },
                      [&] { return Seen(); }));

  ASSERT_TRUE(SendCloseRequest(FindMainWindow()));
  int code = -1;
  ASSERT_TRUE(shell->WaitExit(kWaitBudgetMs, &code)) << Seen();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(install_.CountInLog("GET /logout.php "), 1);
  EXPECT_NE(Boxes().find(FixedTextUtf8(TextId::kConfirmExit)), std::string::npos);
  EXPECT_TRUE(WaitFor("servers stopped", [&] { return install_.Processes().empty(); }));
}

// A second start hands "activate" to the first and ends with 0 at once; the first window comes back
// to the screen (it had been taken off, as a minimised window is).
TEST_F(ShellTest, SecondStartActivatesTheFirst) {
  auto first = Start("GET /exam/index/height/700 ");
  ASSERT_TRUE(first->Running());
  std::string window = FindMainWindow();
  ASSERT_TRUE(Xdotool({"windowunmap", "--sync", window}));
  ASSERT_TRUE(FindMainWindow(true).empty());
  std::vector<pid_t> before = install_.Processes();

  ShellProcess second(install_);
  int code = -1;
  ASSERT_TRUE(second.WaitExit(kWaitBudgetMs, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitFor("first window restored", [&] { return FindMainWindow(true) == window; }, [&] { return Seen(); }));
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(install_.Processes(), before) << "the second start touched the servers";
  EXPECT_EQ(Boxes(), "");
}

// A second start on the same installation with a runtime folder of its own (so that the socket of
// the first is not found there) ends with 0 at once through the installation's lock: the first
// one's servers and ports stay as they were, and its window comes back to the screen.
TEST_F(ShellTest, SecondStartWithAnotherRuntimeFolderLeavesTheFirstAlone) {
  auto first = Start("GET /exam/index/height/700 ");
  ASSERT_TRUE(first->Running());
  std::string window = FindMainWindow();
  ASSERT_TRUE(Xdotool({"windowunmap", "--sync", window}));
  std::vector<pid_t> before = install_.Processes();
  const int port = install_.port();

  const fs::path other_run = install_.dir().parent_path() / "run-second";
  fs::create_directories(other_run);
  fs::permissions(other_run, fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", other_run.c_str(), 1);
  ShellProcess second(install_);
  int code = -1;
  ASSERT_TRUE(second.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitUntil([&] { return FindMainWindow(true) == window; }, 10000)) << "first window not restored";
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(install_.Processes(), before) << "the second start touched the servers";
  EXPECT_EQ(install_.port(), port);
  EXPECT_FALSE(HttpGet("127.0.0.1", port, "exam/results").empty());
  EXPECT_EQ(Boxes(), "");
}

// Killed outright, the shell takes its servers with it. Servers left from an earlier run anyway
// (here one started by hand on the shell's port) are stopped before the next start chooses its
// ports, so that start keeps the configured port.
TEST_F(ShellTest, ServersEndWithAKilledShellAndLeftoversGoBeforePortsAreChosen) {
  auto shell = Start("GET /exam/index/height/700 ");
  ASSERT_TRUE(shell->Running());
  ASSERT_GT(install_.ProcessNamed("nginx"), 0);
  ASSERT_GT(install_.ProcessNamed("php-cgi"), 0);
  kill(shell->pid(), SIGKILL);
  int code = -1;
  ASSERT_TRUE(shell->WaitExit(10000, &code));
  EXPECT_TRUE(WaitUntil([&] { return install_.Processes().empty(); }, 10000)) << "servers outlived the shell";
  install_.KillLeftovers();

  const int port = install_.port();
  const fs::path nginx_dir = install_.dir() / "web/nginx";
  pid_t leftover = SpawnProcess({LocateServerProgram(nginx_dir.string(), "nginx"), "-p", nginx_dir.string() + "/",
                                 "-e", "logs/error.log", "-c", "./conf/nginx.conf"},
                                nginx_dir.string(), true);
  ASSERT_GT(leftover, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsPortFree(port); }, 10000)) << "the leftover does not hold the port";
  fs::remove(nginx_dir / "logs/access.log");
  auto again = Start("GET /exam/index/height/700 ");
  EXPECT_TRUE(again->Running());
  EXPECT_TRUE(WaitProcess(leftover, 5000)) << "the leftover still runs";
  EXPECT_EQ(install_.port(), port) << "the start gave the leftover's port up";
}

// A failed load of the online login endpoint shows the local page [server] errorurl instead.
TEST_F(ShellTest, UnreachableLoginEndpointShowsTheLocalErrorPage) {
  std::ofstream(install_.dir() / "web/nginx/webroot/shelltest-login.txt") << LoginEndpoint();
  install_.Set("server", "index", "shelltest.php/login");
  auto shell = Start("GET /shelltest.php/login/height/700 ");
  EXPECT_TRUE(WaitFor("local error page", [&] { return install_.CountInLog("GET /exam/offline ") == 1; },
                      [&] { return Seen(); }));
  EXPECT_TRUE(shell->Running());
}

// An update found by the update worker is announced on the main thread through the message box;
// "No" keeps the shell running, "Yes" starts the updater and ends the shell through its clean-up.
TEST_F(ShellTest, UpdateReadyAsksOnTheMainWindow) {
  for (const char* answer : {"no", "yes"}) {
    SCOPED_TRACE(answer);
    // The service's answer names a newer version whose archive already waits in the download folder.
    std::ofstream(install_.dir() / "web/nginx/webroot/shelltest-update.txt") << "9.9.9|\n";
    install_.Set("download", "url", "http://127.0.0.1:" + std::to_string(install_.port()) + "/shelltest-update.txt");
    fs::create_directories(install_.dir() / "download");
    std::ofstream(install_.dir() / "download/9.9.9.zip") << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    fs::remove(install_.boxes());
    // A stand-in updater that records where it was started.
    const fs::path ran = install_.dir() / "../updater-ran.txt";
    std::ofstream(install_.dir() / "update") << "#!/bin/sh\npwd > '" << ran.string() << "'\n";
    fs::permissions(install_.dir() / "update", fs::perms::owner_all);

    auto shell = Start("GET /exam/index/height/700 ", answer);
    const std::string question = FixedTextUtf8(TextId::kUpdateReadyCaption) + std::string("\t") +
                                 FixedTextUtf8(TextId::kUpdateReadyQuestion) + "\n";
    ASSERT_TRUE(WaitFor("update question", [&] { return Boxes() == question; }, [&] { return Seen(); }));
    if (std::string(answer) == "no") {
      // The close question that follows shows the main loop went on after "No" without quitting.
      ASSERT_TRUE(SendCloseRequest(FindMainWindow()));
      ASSERT_TRUE(WaitFor("close question after the update question",
                          [&] { return Boxes().find(FixedTextUtf8(TextId::kConfirmExit)) != std::string::npos; },
                          [&] { return Seen(); }));
      EXPECT_TRUE(shell->Running());
      EXPECT_FALSE(FindMainWindow().empty());
      EXPECT_TRUE(fs::exists(install_.dir() / "download/9.9.9.zip"));
      EXPECT_FALSE(fs::exists(ran));
      shell->Stop();
    } else {
      int code = -1;
      ASSERT_TRUE(shell->WaitExit(kWaitBudgetMs, &code)) << Seen();
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(WaitFor("updater started", [&] { return fs::exists(ran); }));
      EXPECT_EQ(ReadFile(ran), install_.dir().string() + "\n") << "updater not started in the installation folder";
      EXPECT_EQ(install_.ProcessNamed("nginx"), 0);
      EXPECT_EQ(install_.ProcessNamed("php-cgi"), 0);
    }
    install_.KillLeftovers();  // the updater of the "yes" round
  }
}

// nginx that runs for a while before it opens its port (as on a busy machine): the update worker,
// which starts once the servers are up, must still reach the service and ask on the main window.
TEST_F(ShellTest, UpdateReadyAskedWhenTheServerOpensItsPortLate) {
  std::string nginx = LocateServerProgram("/nonexistent", "nginx");
  ASSERT_FALSE(nginx.empty()) << "nginx is not installed";
  fs::path slow = install_.dir() / "web/nginx/nginx";
  std::ofstream(slow) << "#!/bin/sh\nsleep 2\nexec '" << nginx << "' \"$@\"\n";
  fs::permissions(slow, fs::perms::owner_all);
  std::ofstream(install_.dir() / "web/nginx/webroot/shelltest-update.txt") << "9.9.9|\n";
  install_.Set("download", "url", "http://127.0.0.1:" + std::to_string(install_.port()) + "/shelltest-update.txt");
  fs::create_directories(install_.dir() / "download");
  std::ofstream(install_.dir() / "download/9.9.9.zip") << std::string("PK\x05\x06", 4) << std::string(18, '\0');

  auto shell = Start("GET /exam/index/height/700 ", "no");
  EXPECT_TRUE(WaitFor("the update check at the server",
                      [&] { return install_.CountInLog("GET /shelltest-update.txt?") == 1; }, [&] { return Seen(); }));
  const std::string question = FixedTextUtf8(TextId::kUpdateReadyCaption) + std::string("\t") +
                               FixedTextUtf8(TextId::kUpdateReadyQuestion) + "\n";
  EXPECT_TRUE(WaitFor("update question", [&] { return Boxes() == question; }, [&] { return Seen(); }));
  EXPECT_TRUE(shell->Running());
}

// A page that floods the shell with javascript: addresses of every length (up to megabytes) and
// reloads itself in a loop with ever longer addresses leaves the shell running.
TEST_F(ShellTest, FloodOfAddressesDoesNotCrash) {
  install_.Set("server", "index", "shelltest.php/flood");
  auto shell = Start("GET /shelltest.php/flood/height/700 ");
  // The flood is long by design: twice the usual budget.
  EXPECT_TRUE(WaitFor("flood done", [&] { return Events("done") == 1 || !shell->Running(); }, [&] { return Seen(); },
                      2 * kWaitBudgetMs, 500));
  EXPECT_EQ(Events("done"), 1);
  EXPECT_TRUE(shell->Running());
  EXPECT_FALSE(FindMainWindow().empty());
}

// Each start-up failure shows its message, ends with exit code -1 (status 255) and leaves no process
// of the installation behind.
struct StartupFailure {
  const char* name;
  std::function<void(Installation&)> arrange;
  std::function<std::string(Installation&)> message;
};

void PrintTo(const StartupFailure& failure, std::ostream* out) { *out << failure.name; }

class StartupFailureTest : public ShellTest, public ::testing::WithParamInterface<StartupFailure> {
 protected:
  // Servers that never come up are given up after 10 checks 100 ms apart instead of 300 x 200 ms:
  // the same path through the start-up wait, in about a second.
  ScopedEnv attempts_{"QUIZHOST_SERVER_WAIT_ATTEMPTS", "10"};
  ScopedEnv interval_{"QUIZHOST_SERVER_WAIT_INTERVAL_MS", "100"};
};

TEST_P(StartupFailureTest, ShowsMessageAndExitsMinusOne) {
  GetParam().arrange(install_);
  install_.Export(display_);
  std::string expected = GetParam().message(install_);
  ShellProcess shell(install_);
  int code = 0;
  ASSERT_TRUE(shell.WaitExit(kWaitBudgetMs, &code)) << Seen();
  EXPECT_EQ(code, 255);
  EXPECT_EQ(Boxes(), std::string(FixedTextUtf8(TextId::kMainWindowTitle)) + "\t" + expected + "\n");
  EXPECT_TRUE(WaitFor("no process left running", [&] { return install_.Processes().empty(); }));
  // Where the servers were waited for, the wait relaunched the missing one, within the set attempts.
  if (std::string(GetParam().name) == "ServersNeverStart") {
    std::string starts = ReadFile(install_.dir() / "web/nginx/starts");
    size_t count = std::count(starts.begin(), starts.end(), '\n');
    EXPECT_GE(count, 2u) << "never relaunched";
    EXPECT_LE(count, 11u) << "QUIZHOST_SERVER_WAIT_ATTEMPTS not honoured";
  }
}

std::string Text(TextId id) { return FixedTextUtf8(id); }

INSTANTIATE_TEST_SUITE_P(
    Shell, StartupFailureTest,
    ::testing::Values(
        StartupFailure{"ConfigurationMissing",
                       [](Installation& i) {
                         fs::remove(i.config_path());
                         fs::remove(i.dir() / "conf/global.ini-dist");
                       },
                       [](Installation&) { return Text(TextId::kStartupConfigMissing); }},
        StartupFailure{"NoFreePort",
                       [](Installation& i) { i.Set("server", "max_port", "1"); },
                       [](Installation&) { return Text(TextId::kStartupPortsBusy); }},
        StartupFailure{"ServerFolderMissing",
                       [](Installation& i) { i.Set("webserver", "webserver", "missing"); },
                       [](Installation& i) {
                         return Text(TextId::kMsgServerFolderMissing) + Text(TextId::kFullWidthColon) +
                                (i.dir() / "web/missing/conf/").string();
                       }},
        StartupFailure{"ServersNeverStart",
                       [](Installation& i) {
                         // A server program that ends at once, found in its folder before the system's;
                         // it counts its starts beside itself.
                         fs::path fake = i.dir() / "web/nginx/nginx";
                         std::ofstream(fake) << "#!/bin/sh\necho start >> \"$(dirname \"$0\")/starts\"\nexit 1\n";
                         fs::permissions(fake, fs::perms::owner_all);
                       },
                       [](Installation&) { return Text(TextId::kStartupServerNotStarted); }}),
    [](const ::testing::TestParamInfo<StartupFailure>& info) { return std::string(info.param.name); });

}  // namespace
