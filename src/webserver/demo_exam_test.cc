// The shipped demo exam served by the real nginx and php-cgi: the grading command runs through it
// and the stored scores come back on the results page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "common/fixed_texts.h"
#include "platform/code_page.h"
#include "platform/ini_store.h"
#include "platform/process.h"
#include "platform/trash.h"
#include "common/text.h"
#include "common/split.h"
#include "graders/criteria.h"
#include "exam/exam_command.h"
#include "exam/task_runner.h"
#include "webserver/nginx.h"
#include "webserver/port_setup.h"
#include "webserver/webserver_test_support.h"
#include "testing_home.h"

namespace {

using webserver_test::FreePortRun;
using webserver_test::HttpGetLocal;
using webserver_test::RandomPortBase;
using webserver_test::ReadFileBytes;
using webserver_test::TempInstallation;
using webserver_test::WaitUntil;
using webserver_test::WriteFileBytes;

const char* const kKinds[] = {"word", "excel", "windows"};

struct Row {
  std::string rid, bid, rs, score, full, msg;
};

// The text between `open` (searched from `from`) and the next `close`.
std::string Between(const std::string& s, const std::string& open, const std::string& close, size_t from = 0) {
  size_t a = s.find(open, from);
  if (a == std::string::npos) return "";
  a += open.size();
  size_t b = s.find(close, a);
  return b == std::string::npos ? "" : s.substr(a, b - a);
}

// The result rows of the results page, by kind.
std::map<std::string, Row> ParseResults(const std::string& page) {
  std::map<std::string, Row> rows;
  for (const char* kind : kKinds) {
    size_t at = page.find(std::string("<tr class=\"result\" data-type=\"") + kind + "\"");
    if (at == std::string::npos) continue;
    std::string tr = page.substr(at, page.find("</tr>", at) - at);
    Row row;
    row.rid = Between(tr, "data-rid=\"", "\"");
    row.bid = Between(tr, "data-bid=\"", "\"");
    row.rs = Between(tr, "data-rs=\"", "\"");
    row.score = Between(tr, "<td class=\"score\">", "</td>");
    row.full = Between(tr, "</td><td>", "</td>", tr.find("<td class=\"score\">"));
    row.msg = Between(tr, "<td class=\"msg\">", "</td>");
    rows[kind] = row;
  }
  return rows;
}

// How the page shows a feedback text: escaped, with its "<br>" separators kept.
std::string AsShown(const std::string& msg) {
  std::string out;
  for (char c : msg) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#039;"; break;
      default: out += c;
    }
  }
  size_t pos = 0;
  while ((pos = out.find("&lt;br&gt;", pos)) != std::string::npos) {
    out.replace(pos, 10, "<br>");
    pos += 4;
  }
  return out;
}

class DemoExamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(install_.dir().empty());
    config_path_ = install_.ConfigPath();
    // The shipped configuration with ports of the test's own and drive C in the installation.
    drive_c_ = install_.dir() + "/drive_c";
    ASSERT_TRUE(ProfileWriteString(config_path_, "server", "port",
                                   std::to_string(FreePortRun(RandomPortBase(11000, 20000), 21500, 1))));
    ASSERT_TRUE(ProfileWriteString(config_path_, "server", "php_port",
                                   std::to_string(FreePortRun(RandomPortBase(22000, 31000), 32500, 1))));
    ASSERT_TRUE(ProfileWriteString(config_path_, "drives", "c", drive_c_));
    IniFile config;
    bool ready = true;
    PortSetup(config, ready, nullptr);
    ASSERT_TRUE(ready);
    port_ = config.readIntOr("server", "port", kDefaultWebPort);
    server_ = std::make_unique<Nginx>();
    ASSERT_TRUE(WaitForServers(*server_, StartupWaitTiming{100, 300, 200}));
    ASSERT_TRUE(WaitUntil([&] { return HttpGetLocal(port_, "/task/exam/type/word").status == 200; }));
  }

  void TearDown() override {
    if (server_) server_->stop();
    install_.KillAll();
    EXPECT_TRUE(webserver_test::ProcessesBelow(install_.dir()).empty());
  }

  // Hands in the model answers: the edited documents and the file operations of question 103 (the
  // folder, the read-only copy, its link on the desktop, a folder moved to the trash).
  void HandInAnswers() {
    std::string answers = std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/demo/answers/";
    std::string operation = install_.WebRoot() + "operation/1001/";
    std::filesystem::copy_file(answers + "1.docx", operation + "word/1.docx",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(answers + "2.xlsx", operation + "excel/2.xlsx",
                               std::filesystem::copy_options::overwrite_existing);
    std::string folder = drive_c_ + "/考生文件夹/练习";  // names as the file manager writes them
    std::filesystem::create_directories(folder);
    std::string copy = folder + "/说明.txt";
    WriteFileBytes(copy, ReadFileBytes(operation + "windows/3.txt"));
    chmod(copy.c_str(), 0444);
    std::filesystem::create_directories(home_.path() + "/Desktop");
    std::filesystem::create_symlink(copy, home_.path() + "/Desktop/说明.txt");
    std::string mistake = drive_c_ + "/考生文件夹/temp.bak";
    std::filesystem::create_directories(mistake);
    ASSERT_EQ(RunProcess({"trash-put", mistake}, "", 30000), 0);
  }

  // What the runner makes of each kind's task on the files as they are now.
  std::map<std::string, TaskOutcome> GradeDirectly() {
    std::map<std::string, TaskOutcome> graded;
    for (const char* kind : kKinds) {
      std::string descriptor = HttpGetLocal(port_, std::string("/task/exam/type/") + kind).body;
      graded[kind] = RunOperationTask(GetWebRootFolder(), descriptor, kind);
    }
    return graded;
  }

  TestingHome home_;  // the desktop and the trash the exam's pages reset, private to the test
  TempInstallation install_;
  std::string config_path_;
  std::string drive_c_;
  int port_ = 0;
  std::unique_ptr<Nginx> server_;
};

TEST_F(DemoExamTest, PagesAnswerAsTheProgramExpects) {
  HttpGetLocal(port_, "/");
  EXPECT_EQ(HttpGetLocal(port_, "/").status, 302);
  webserver_test::HttpReply start = HttpGetLocal(port_, "/exam/index/height/700");
  ASSERT_EQ(start.status, 200);
  EXPECT_NE(start.body.find(Utf8ToGbk("交卷评分")), std::string::npos);
  for (const char* link : {"javascript:void('fn=1001|word|1.docx');", "javascript:void('fn=1001|excel|2.xlsx');",
                           "javascript:void('fn=1001|windows|3.txt');"}) {
    EXPECT_NE(start.body.find(std::string("href=\"") + link + "\""), std::string::npos) << link;
  }
  EXPECT_NE(start.body.find("location.href='/check/exam/rid/1001'"), std::string::npos);

  EXPECT_EQ(HttpGetLocal(port_, "/task/exam/type/word").body, "1001|1.docx|101");
  EXPECT_EQ(HttpGetLocal(port_, "/task/exam/type/excel").body, "1001|2.xlsx|102");
  EXPECT_EQ(HttpGetLocal(port_, "/task/other/type/windows").body, "1001|3.txt|103");
  EXPECT_EQ(HttpGetLocal(port_, "/task/exam/type/Word").status, 404);
  EXPECT_EQ(HttpGetLocal(port_, "/logout.php").status, 200);

  // Answers and the application's own files are not served.
  for (const char* path : {"/score/word/1.ini", "/score/info/word1.ini", "/operation/1001/word/1.docx",
                           "/inc/config.php"}) {
    EXPECT_EQ(HttpGetLocal(port_, path).status, 403) << path;
  }
}

// Each attempt starts on the working files as shipped: when the start page is shown after a logout
// (or for the first time), and with one click on the start page's reset button. Within an attempt
// the candidate's work stays.
TEST_F(DemoExamTest, AttemptsStartOnFreshWorkingFiles) {
  const std::string shipped = std::string(QUIZHOST_SOURCE_DIR) + "/dist/web/nginx/webroot/operation/1001/";
  const std::string working = install_.WebRoot() + "operation/1001/";
  const char* const files[] = {"word/1.docx", "excel/2.xlsx", "windows/3.txt"};
  auto edit_all = [&] {
    for (const char* f : files) WriteFileBytes(working + f, std::string("edited ") + f);
  };
  auto all_as_shipped = [&] {
    bool same = true;
    for (const char* f : files) {
      bool as_shipped = ReadFileBytes(working + f) == ReadFileBytes(shipped + f);
      EXPECT_TRUE(as_shipped) << f;
      same = same && as_shipped;
    }
    return same;
  };
  auto start_page = [&] { return HttpGetLocal(port_, "/exam/index/height/700"); };
  const std::string local_page = "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n";

  webserver_test::HttpReply first = start_page();
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("action=\"/exam/reset\""), std::string::npos) << "the reset button";
  EXPECT_TRUE(all_as_shipped());

  struct Step {
    const char* what;
    std::function<int()> request;
    int status;
    bool fresh;  // the working files are as shipped afterwards
  } steps[] = {
      {"the start page again, same attempt", [&] { return start_page().status; }, 200, false},
      {"reset by GET", [&] { return HttpGetLocal(port_, "/exam/reset").status; }, 405, false},
      {"reset from another site's page",
       [&] { return webserver_test::HttpRequestLocal(port_, "POST", "/exam/reset", "Origin: http://evil.example\r\n", "").status; },
       403, false},
      {"reset from the start page", [&] { return webserver_test::HttpRequestLocal(port_, "POST", "/exam/reset", local_page, "").status; },
       303, true},
      {"logged out, the window closed", [&] { return HttpGetLocal(port_, "/logout.php").status; }, 200, false},
      {"the next start", [&] { return start_page().status; }, 200, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    edit_all();
    EXPECT_EQ(step.request(), step.status);
    if (step.fresh) {
      EXPECT_TRUE(all_as_shipped());
    } else {
      for (const char* f : files) EXPECT_EQ(ReadFileBytes(working + f), std::string("edited ") + f);
    }
  }
}

// A new attempt (the reset button, or the next start after a logout) moves what the previous one
// left in the candidate folder, and the desktop entries the file-operation question grades, to the
// trash: nothing is lost, the folder is laid out empty again, and the grader counts only deletions
// made during the new attempt. What the question does not grade stays where it is.
TEST_F(DemoExamTest, NewAttemptSetsThePreviousWorkAsideInTheTrash) {
  namespace fs = std::filesystem;
  const std::string folder = drive_c_ + "/考生文件夹";  // as the file manager spells it
  const std::string desktop = home_.path() + "/Desktop";
  const std::string trash = home_.data() + "/Trash";
  const std::string local_page = "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n";
  auto trash_put = [](const std::string& path) { ASSERT_EQ(RunProcess({"trash-put", path}, "", 30000), 0) << path; };
  // One attempt's work: the question's folder and link, and a folder of the candidate's deleted.
  auto work = [&](const std::string& text, const std::string& deleted) {
    fs::create_directories(folder + "/练习");
    WriteFileBytes(folder + "/练习/说明.txt", text);
    fs::create_symlink(folder + "/练习/说明.txt", desktop + "/说明.txt");  // as the file manager names it
    fs::create_directories(folder + "/" + deleted);
    trash_put(folder + "/" + deleted);
    ASSERT_TRUE(IsInRecycleBin(Utf8ToGbk(deleted))) << "counted within its attempt";
  };
  // The contents of the trash's files of the question's folder, whatever the entries are named.
  auto trashed_texts = [&] {
    std::vector<std::string> texts;
    for (const auto& e : fs::directory_iterator(trash + "/files")) {
      if (fs::is_regular_file(e.path() / "说明.txt")) texts.push_back(ReadFileBytes(e.path() / "说明.txt"));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };

  // Desktop names in the criteria that lead off the desktop set nothing aside there.
  std::string criteria = install_.WebRoot() + "score/windows/3.ini";
  std::string bytes = ReadFileBytes(criteria);
  size_t shortcut = bytes.find("shortcut_1=DESKTOP");
  ASSERT_NE(shortcut, std::string::npos);
  bytes.insert(shortcut, "shortcut_8=DESKTOP\\../elsewhere\nshortcut_9=DESKTOP\\..\\x.lnk\n");
  WriteFileBytes(criteria, bytes);

  ASSERT_EQ(HttpGetLocal(port_, "/exam/index/height/700").status, 200);
  ASSERT_TRUE(fs::is_directory(folder));
  fs::create_directories(desktop);
  WriteFileBytes(desktop + "/notes.txt", "the user's own");
  fs::create_directories(home_.path() + "/elsewhere");
  WriteFileBytes(home_.path() + "/elsewhere/keep.txt", "x");
  trash_put(home_.path() + "/elsewhere/keep.txt");

  struct Attempt {
    const char* how;
    std::function<int()> start;
    int status;
    const char* text;
    const char* deleted;
  } attempts[] = {
      {"reset button", [&] { return webserver_test::HttpRequestLocal(port_, "POST", "/exam/reset", local_page, "").status; },
       303, "attempt 1", "旧"},
      {"next start after a logout",
       [&] {
         HttpGetLocal(port_, "/logout.php");
         return HttpGetLocal(port_, "/exam/index/height/700").status;
       },
       200, "attempt 2", "新"},
  };
  std::vector<std::string> kept;
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.how);
    work(attempt.text, attempt.deleted);
    kept.push_back(attempt.text);
    EXPECT_EQ(attempt.start(), attempt.status);

    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(fs::symlink_status(desktop + "/说明.txt")));
    EXPECT_EQ(ReadFileBytes(desktop + "/notes.txt"), "the user's own");
    EXPECT_EQ(trashed_texts(), kept) << "every attempt's folder is kept in the trash";
    for (const char* name : {"练习", "说明.txt", attempt.deleted}) {
      EXPECT_FALSE(IsInRecycleBin(Utf8ToGbk(name))) << name << " is not a deletion of the new attempt";
    }
    EXPECT_TRUE(IsInRecycleBin("keep.txt")) << "deletions from elsewhere are left as they are";
    EXPECT_TRUE(fs::is_directory(home_.path() + "/elsewhere")) << "a folder off the desktop stays";
    // Every moved item has its record, so the file manager shows and restores it.
    for (const auto& e : fs::directory_iterator(trash + "/files")) {
      std::string record = ReadFileBytes(trash + "/info/" + e.path().filename().string() + ".trashinfo");
      EXPECT_EQ(record.rfind("[Trash Info]\n", 0), 0u) << e.path();
      EXPECT_NE(record.find("\nPath=/"), std::string::npos) << e.path();
    }
  }
  EXPECT_TRUE(fs::is_symlink(trash + "/files/说明.txt.2"));

  // A deletion during the attempt counts, under the name the previous attempts' items had too.
  fs::create_directories(folder + "/练习");
  trash_put(folder + "/练习");
  EXPECT_TRUE(IsInRecycleBin(Utf8ToGbk("练习")));
}

// Dot files anywhere below the web root (a temporary file left by an interrupted copy, a
// version-control folder, a hidden script) are refused, while their visible neighbours are served.
TEST_F(DemoExamTest, DotFilesAreNotServed) {
  std::string root = install_.WebRoot();
  WriteFileBytes(root + "visible.txt", "visible");
  WriteFileBytes(root + ".update-Ab12Cd", "half an update");
  std::filesystem::create_directories(root + ".git");
  WriteFileBytes(root + ".git/config", "[core]");
  std::filesystem::create_directories(root + "sub");
  WriteFileBytes(root + "sub/.hidden.php", "<?php echo 'ran';");
  std::filesystem::create_directories(root + ".update-staging");
  WriteFileBytes(root + ".update-staging/app.txt", "staged");
  EXPECT_EQ(HttpGetLocal(port_, "/visible.txt").status, 200);
  for (const char* path : {"/.update-Ab12Cd", "/.git/config", "/sub/.hidden.php",
                           "/.update-staging/app.txt", "/.update-backup/app.txt"}) {
    webserver_test::HttpReply reply = HttpGetLocal(port_, path);
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_EQ(reply.body.find("ran"), std::string::npos) << path;
  }
}

TEST_F(DemoExamTest, GradingCommandPostsScoresThatTheResultsPageShows) {
  HandInAnswers();
  auto expected = GradeDirectly();

  ExamCommand("exam", IniFile(), port_);

  webserver_test::HttpReply page = HttpGetLocal(port_, "/check/exam/rid/1001");
  ASSERT_EQ(page.status, 200);
  std::map<std::string, Row> rows = ParseResults(page.body);
  const std::map<std::string, std::string> bids = {{"word", "101"}, {"excel", "102"}, {"windows", "103"}};
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(rows.count(kind));
    const Row& row = rows[kind];
    const TaskOutcome& outcome = expected[kind];
    EXPECT_EQ(row.rid, "1001");
    EXPECT_EQ(row.bid, bids.at(kind));
    EXPECT_EQ(row.score, std::to_string(outcome.score));
    EXPECT_EQ(row.rs, outcome.done ? "1" : "2");
    EXPECT_EQ(row.msg, AsShown(outcome.feedback));
    EXPECT_EQ(row.full, "10");  // [score] all_score of the question's criteria file
  }

  // A second pass stores new posts; the page shows the newest of each kind.
  GraderSet graders = DefaultGraders();
  graders.word = [](const std::string&, const std::string&, const std::string&, GradeResult& result) {
    result.full_mark = 10;
    result.score = 7;
    result.feedback += "second<br>";
    return 0;
  };
  ExamCommand("exam", IniFile(), port_, graders);
  rows = ParseResults(HttpGetLocal(port_, "/check/exam/rid/1001").body);
  EXPECT_EQ(rows["word"].score, "7");
  EXPECT_EQ(rows["word"].rs, "2");
  EXPECT_EQ(rows["word"].msg, "second<br>");
  EXPECT_EQ(rows["excel"].score, std::to_string(expected["excel"].score));
}

TEST_F(DemoExamTest, FeedbackWithMarkupAndFormCharactersIsStoredAndShownSafely) {
  // A feedback text can name what the candidate typed; it is stored byte for byte and shown as text.
  GraderSet graders = DefaultGraders();
  const std::string hostile = Utf8ToGbk("标题") + "<script>x()</script> a+b=100% &amp; c&d=e<br>";
  graders.word = [&](const std::string&, const std::string&, const std::string&, GradeResult& result) {
    result.full_mark = 10;
    result.score = 3;
    result.feedback += hostile;
    return 0;
  };
  ExamCommand("exam", IniFile(), port_, graders);
  std::map<std::string, Row> rows = ParseResults(HttpGetLocal(port_, "/check/exam").body);
  EXPECT_EQ(rows["word"].score, "3");
  EXPECT_EQ(rows["word"].msg, AsShown(hostile));
  EXPECT_EQ(rows["word"].msg.find("<script>"), std::string::npos);
}

// Scores are stored only when posted by this machine's program or the local pages, and only within
// 0..the question's full mark (10 here); the results page shows what was stored last.
TEST_F(DemoExamTest, SubmitRefusesForeignOriginsAndScoresOutOfRange) {
  const std::string local = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string headers;
    std::string score;
    int status;
  } cases[] = {
      {"", "4", 200},
      {"Origin: http://evil.example\r\n", "5", 403},
      {"Referer: http://evil.example/page.html\r\n", "5", 403},
      {"Origin: http://127.0.0.1:1\r\n", "5", 403},
      {"Origin: null\r\n", "5", 403},
      {"Origin: " + local + "\r\n", "6", 200},
      {"Referer: " + local + "/exam/index/height/700\r\nOrigin: " + local + "\r\n", "7", 200},
      {"Referer: " + local + "/x\r\nOrigin: http://evil.example\r\n", "5", 403},
      {"", "1000000000", 422},
      {"", "1e9", 422},
      {"", "11", 422},
      {"", "-1", 422},
      {"", "", 422},
      {"", "10", 200},
      {"", "0", 200},
  };
  std::string stored = "-";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers + " score=" + c.score);
    webserver_test::HttpReply reply = webserver_test::HttpRequestLocal(
        port_, "POST", "/submit", c.headers, "rid=1001&bid=101&rs=1&msg=m&type=word&score=" + c.score);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) stored = c.score;
    EXPECT_EQ(ParseResults(HttpGetLocal(port_, "/exam/results").body)["word"].score, stored);
  }
  // A question the exam does not have has no full mark: nothing is stored for it.
  EXPECT_EQ(webserver_test::HttpRequestLocal(port_, "POST", "/submit", "", "type=other&score=1").status, 422);
}

// The model answers reach full marks and the untouched working files score little. Needs the real
// graders; a grader that reports it cannot grade at all (not built into this tree yet) skips it.
// The Word question names its paragraphs as the feedback on the untouched document does (the title
// counted apart): every "第N段" of the feedback is in the question's text.
TEST_F(DemoExamTest, WordQuestionNamesParagraphsAsItsFeedbackDoes) {
  const std::string feedback = GbkToUtf8(GradeDirectly()["word"].feedback);
  const std::string page = GbkToUtf8(HttpGetLocal(port_, "/exam/index/height/700").body);
  const std::string question = Between(page, "<li class=\"question\" id=\"q-word\">", "</li>");
  ASSERT_FALSE(question.empty());
  const std::string open = "第", close = "段";
  int labels = 0;
  for (size_t at = feedback.find(open); at != std::string::npos; at = feedback.find(open, at + 1)) {
    size_t end = feedback.find(close, at);
    std::string digits = end == std::string::npos ? "" : feedback.substr(at + open.size(), end - at - open.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    ++labels;
    EXPECT_NE(question.find(open + digits + close), std::string::npos) << open + digits + close << " in " << question;
  }
  ASSERT_GT(labels, 0) << "the untouched document's feedback names no paragraph: " << feedback;
}

TEST_F(DemoExamTest, ModelAnswersScoreFullMarksAndUntouchedFilesLittle) {
  auto untouched = GradeDirectly();
  HandInAnswers();
  auto answered = GradeDirectly();
  int graded = 0;
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::string& msg = answered[kind].feedback;
    if (msg == FixedText(TextId::kCannotStartWord) + "<br>" || msg == FixedText(TextId::kCannotStartExcel) + "<br>" ||
        msg == FixedText(TextId::kRelatedFileMissing)) {
      continue;
    }
    ++graded;
    EXPECT_EQ(answered[kind].score, 10) << GbkToUtf8(msg);
    EXPECT_TRUE(answered[kind].done);
    EXPECT_LE(untouched[kind].score, 2) << GbkToUtf8(untouched[kind].feedback);
  }
  if (graded == 0) GTEST_SKIP() << "no grader can grade in this build";
}

}  // namespace
