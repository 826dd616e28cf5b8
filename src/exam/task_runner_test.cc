/*
 * Tests RunOperationTask with recording fake graders over a table of descriptors and types, plus
 * automation errors, very long fields and the real windows grader on a missing root. It then tests
 * OperationFilePath and OpenOperationFile against a temporary web root whose operation folder
 * holds files with shell characters and links that lead in and out. The opener tests install a
 * shell script as opener and read back the arguments it received.
 */
#include "exam/task_runner.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "common/fixed_texts.h"
#include "platform/document_converter.h"
#include "platform/office_converter.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Ends in "/" as RunOperationTask expects, so the expected paths below are written as kRoot +
// "operation/...".
const std::string kRoot = "/srv/web/";

// Graders that record how they were called and report a fixed score pair.
struct FakeGraders {
  // The file part is left out when the runner passes an empty file, as it does for windows tasks.
  std::vector<std::string> calls;  // "<kind> <file> <criteria>"
  int full_mark = 0;
  int achieved = 0;
  std::string feedback;

  // The graders capture this, so the FakeGraders must outlive every use of the returned set.
  GraderSet Set() {
    GraderSet set;
    // Builds one grader per kind; kind is a string literal, so capturing the pointer by value
    // stays valid.
    auto grader = [this](const char* kind) {
      return [this, kind](const std::string& file, const std::string& criteria, const std::string&,
                          GradeResult& result) {
        calls.push_back(std::string(kind) + " " + (file.empty() ? "" : file + " ") + criteria);
        result.full_mark = full_mark;
        result.score = achieved;
        // Appended rather than assigned, matching how the runner's result collects feedback.
        result.feedback += feedback;
        return 0;
      };
    };
    set.word = grader("word");
    set.excel = grader("excel");
    set.windows = grader("windows");
    return set;
  }
};

TEST(RunOperationTaskTest, DescriptorsTypesAndScores) {
  // One row per descriptor and type: grader scores in, expected call, rid, bid, rs and score out.
  // A full mark of 0 never counts as done, a type must match exactly in lower case, and a
  // descriptor without a file name skips grading.
  struct Case {
    std::string descriptor, type;
    int full_mark, achieved;
    std::string call;  // empty: no grader runs
    std::string rid, bid, rs;
    int score;
  } cases[] = {
      {"12345|7.doc|88", "word", 10, 7,
       "word /srv/web/operation/12345/word/7.doc /srv/web/score/word/7.ini", "12345", "88", "2", 7},
      {"12345|7.doc|88", "word", 10, 10,
       "word /srv/web/operation/12345/word/7.doc /srv/web/score/word/7.ini", "12345", "88", "1", 10},
      {"12345|3.xls|88", "excel", 0, 0,
       "excel /srv/web/operation/12345/excel/3.xls /srv/web/score/excel/3.ini", "12345", "88", "2", 0},
      {"9|w1|4", "windows", 5, 5, "windows /srv/web/score/windows/w1.ini", "9", "4", "1", 5},
      // The criteria file takes the text before the first dot; the candidate file keeps the whole name.
      {"1|7.a.doc|2", "word", 10, 3, "word /srv/web/operation/1/word/7.a.doc /srv/web/score/word/7.ini", "1",
       "2", "2", 3},
      // Blanks around the descriptor go; blanks inside the fields stay, except that splitting the file
      // name at its dot trims it as well.
      {"  \t12| 7.doc |88 \r\n", "word", 10, 1,
       "word /srv/web/operation/12/word/ 7.doc  /srv/web/score/word/7.ini", "12", "88", "2", 1},
      {"12|7.doc |88 x", "word", 10, 1,
       "word /srv/web/operation/12/word/7.doc  /srv/web/score/word/7.ini", "12", "88 x", "2", 1},
      // "||": the rest of the text, separator included, becomes the file name.
      {"12345||88", "word", 10, 1,
       "word /srv/web/operation/12345/word/|88 /srv/web/score/word/|88.ini", "12345", "", "2", 1},
      // A sentinel full mark is never reached.
      {"1|a.xls|2", "excel", -999999, 0,
       "excel /srv/web/operation/1/excel/a.xls /srv/web/score/excel/a.ini", "1", "2", "2", 0},
      {"12345", "word", 10, 10, "", "12345", "", "2", 0},
      {"12345|", "word", 10, 10, "", "12345", "", "2", 0},
      {"", "word", 10, 10, "", "", "", "2", 0},
      {"|7.doc|88", "word", 10, 10, "", "|7.doc|88", "", "2", 0},
      {"12345|7.doc|88", "Word", 10, 10, "", "12345", "88", "2", 0},
      {"12345|7.doc|88", "", 10, 10, "", "12345", "88", "2", 0},
      {"12345|7.doc|88|extra|more", "word", 10, 10,
       "word /srv/web/operation/12345/word/7.doc /srv/web/score/word/7.ini", "12345", "88", "1", 10},
      // Bytes that are not valid GBK pass through untouched.
      {"\xFF\x80|\xFF.doc|\x81", "word", 1, 0,
       "word /srv/web/operation/\xFF\x80/word/\xFF.doc /srv/web/score/word/\xFF.ini", "\xFF\x80", "\x81", "2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor + " / " + c.type);
    FakeGraders fake;
    fake.full_mark = c.full_mark;
    fake.achieved = c.achieved;
    fake.feedback = "fb<br>";
    // A fresh FakeGraders per row keeps calls from earlier rows out of the comparison.
    TaskOutcome outcome = RunOperationTask(kRoot, c.descriptor, c.type, fake.Set());
    EXPECT_EQ(outcome.score, c.score);
    EXPECT_EQ(fake.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    EXPECT_EQ(outcome.rid, c.rid);
    EXPECT_EQ(outcome.bid, c.bid);
    EXPECT_EQ(outcome.done ? "1" : "2", c.rs);
    // When no grader ran, the outcome carries no feedback at all.
    EXPECT_EQ(outcome.feedback, c.call.empty() ? "" : "fb<br>");
    EXPECT_FALSE(outcome.automation_error);
  }
}

TEST(RunOperationTaskTest, VeryLongFields) {
  // 100000 characters each, to show the fields reach the paths and the outcome without truncation.
  std::string rid(100000, '1'), name(100000, 'n');
  FakeGraders fake;
  fake.full_mark = fake.achieved = 4;
  TaskOutcome outcome = RunOperationTask(kRoot, rid + "|" + name + ".doc|" + rid, "word", fake.Set());
  EXPECT_EQ(outcome.score, 4);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], "word " + kRoot + "operation/" + rid + "/word/" + name + ".doc " + kRoot + "score/word/" +
                               name + ".ini");
  EXPECT_EQ(outcome.bid, rid);
  // full_mark and achieved are both 4, so the task counts as done.
  EXPECT_TRUE(outcome.done);
}

TEST(RunOperationTaskTest, AutomationErrorCountsAsNotDoneAndIsLogged) {
  GraderSet graders;
  graders.excel = [](const std::string&, const std::string&, const std::string&, GradeResult& result) -> int {
    result.full_mark = 10;
    result.score = 10;
    result.feedback += "partial<br>";
    // Score and feedback are filled before the throw, and all of it must be discarded.
    throw AutomationError("Cells.Item: no such cell");
  };
  testing::internal::CaptureStderr();
  TaskOutcome outcome = RunOperationTask(kRoot, "12345|3.xls|88", "excel", graders);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome.score, 0);
  EXPECT_EQ(outcome.rid, "12345");
  EXPECT_EQ(outcome.bid, "88");
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.feedback, "");
  EXPECT_TRUE(outcome.automation_error);
  EXPECT_NE(log.find("Cells.Item: no such cell"), std::string::npos) << log;
  // The descriptor is well under the 200-byte log limit, so it appears whole.
  EXPECT_NE(log.find("12345|3.xls|88"), std::string::npos) << log;
}

TEST(RunOperationTaskTest, RealWindowsGraderReportsMissingCriteria) {
  std::string root = testing::TempDir() + "no_such_web_root/";
  // The default graders run here; with no criteria under this root, the windows grader reports the
  // fixed related-file-missing text.
  TaskOutcome outcome = RunOperationTask(root, "5|w9.txt|6", "windows");
  EXPECT_EQ(outcome.score, 0);
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.feedback, FixedText(TextId::kRelatedFileMissing));
}

// A web root with an operation folder, a file beside it and links that lead in and out.
class OperationFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // OperationFilePath returns resolved real paths, so the expected paths must start from the
    // canonical temp path too, in case the temp folder itself lies behind a link.
    top_ = fs::canonical(temp_.path()).string();
    root_ = top_ + "/web/";
    fs::create_directories(root_ + "operation/12345/excel");
    Touch(root_ + "operation/12345/excel/3.xls");
    Touch(root_ + "operation/a.txt");
    // File names with shell metacharacters, used later to show the opener receives them as one
    // literal argument.
    Touch(root_ + "operation/a; touch pwned.txt");
    Touch(root_ + "operation/$(touch x).txt");
    Touch(root_ + "secret.txt");
    Touch(top_ + "/outside.txt");
    // Relative link that leaves the operation folder for a sibling file.
    fs::create_symlink("../secret.txt", root_ + "operation/up");
    // Absolute link out of the web root entirely.
    fs::create_symlink("/etc", root_ + "operation/etc");
    // Relative link that stays inside and is therefore allowed.
    fs::create_symlink("12345/excel/3.xls", root_ + "operation/inner");
    // Link to the top folder: leaving through it is refused, but coming back through it into
    // web/operation resolves inside and is allowed.
    fs::create_directory_symlink(top_, root_ + "operation/top");
  }
  static void Touch(const std::string& path) { WriteFile(path, "x"); }

  TempDir temp_;
  std::string top_, root_;
};

TEST_F(OperationFolderTest, PathStaysInsideOperationFolder) {
  struct Case {
    std::string argument;
    // An empty value means the operation folder itself.
    std::string opened;  // below the operation folder; "-" for nothing
  } cases[] = {
      {"12345|excel|3.xls", "12345/excel/3.xls"},
      {"a.txt", "a.txt"},
      {"", ""},
      {"  ", ""},
      {"12345|excel", "12345/excel"},
      {"12345\\excel\\3.xls", "12345/excel/3.xls"},
      {"inner", "12345/excel/3.xls"},
      {"..|secret.txt", "-"},
      {"12345|..|..|secret.txt", "-"},
      {"12345|excel|..|..|a.txt", "-"},
      {".|a.txt", "-"},
      {"12345|.|excel|3.xls", "-"},
      {"..\\secret.txt", "-"},
      {"12345/../../secret.txt", "-"},
      {"C:|secret.txt", "-"},
      {"c:\\web\\secret.txt", "-"},
      {"/etc/passwd", "-"},
      {top_ + "/outside.txt", "-"},
      {"up", "-"},
      {"etc|passwd", "-"},
      {"top|outside.txt", "-"},
      {"top|web|operation|a.txt", "a.txt"},
      {"missing.txt", "-"},
      {"12345|excel|3.xls|", "-"},
      {std::string(5000, 'a'), "-"},
      {"\xFF\xFE|\x81", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // "" maps to root_ + "operation", "a.txt" to root_ + "operation/a.txt", and "-" to the empty
    // string.
    std::string expected = c.opened == "-" ? "" : root_ + "operation" + (c.opened.empty() ? "" : "/" + c.opened);
    EXPECT_EQ(OperationFilePath(root_, c.argument), expected);
  }
}

// The opener set in the configuration records its arguments, one per line.
TEST_F(OperationFolderTest, OpenOperationFileStartsOpenerWithArgumentVector) {
  // The web root is reached through srv/webserver/webroot, a link to root_, built from the
  // [webserver] keys written below.
  std::string install = top_ + "/install";
  fs::create_directories(install + "/conf");
  fs::create_directories(install + "/srv/webserver");
  fs::create_directory_symlink(root_, install + "/srv/webserver/webroot");
  std::string record = top_ + "/opened.txt";
  std::string opener = top_ + "/opener.sh";
  // Appends each argument on its own line, so a name with blanks or shell syntax shows as one line
  // if and only if it arrived as one argument.
  WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + record + "; done\n");
  fs::permissions(opener, fs::perms::owner_all);
  WriteFile(install + "/conf/global.ini", "[webserver]\npath=srv\nwebserver=webserver\nwebroot=webroot\n"
                                         "[platform]\nopener=" + opener + " --first\n");
  ScopedEnv install_dir("QUIZHOST_INSTALL_DIR", install);

  // Both arguments leave the folder and must start no opener, adding no lines.
  EXPECT_EQ(OpenOperationFile("..|secret.txt"), 0);
  EXPECT_EQ(OpenOperationFile("up"), 0);
  std::string hostile = "a; touch pwned.txt";
  // This file exists inside the folder and must be opened, as a single argument, with nothing
  // executed from it.
  EXPECT_EQ(OpenOperationFile(hostile), 0);
  EXPECT_EQ(OpenOperationFile("$(touch x).txt"), 0);
  EXPECT_EQ(OpenOperationFile("12345|excel|3.xls"), 0);

  std::string expected = "--first\n" + root_ + "operation/" + hostile + "\n--first\n" + root_ +
                         "operation/$(touch x).txt\n--first\n" + root_ + "operation/12345/excel/3.xls\n";
  std::string got;
  // Polls until the record holds at least the expected bytes; the second lambda supplies the text
  // shown on timeout.
  EXPECT_TRUE(WaitFor("three openers", [&] { return (got = ReadFile(record)).size() >= expected.size(); },
                      [&] { return got; }));
  // The three openers run at the same time, so their lines may come in any order.
  std::multiset<std::string> got_lines, expected_lines;
  std::stringstream a(got), b(expected);
  for (std::string line; std::getline(a, line);) got_lines.insert(line);
  for (std::string line; std::getline(b, line);) expected_lines.insert(line);
  EXPECT_EQ(got_lines, expected_lines);
  // Relative to the working directory: either file would exist there had a shell run the names.
  EXPECT_FALSE(fs::exists("pwned.txt"));
  EXPECT_FALSE(fs::exists("x"));
}

// Opening a legacy file starts the process's office in the background; other files do not.
TEST_F(OperationFolderTest, OpeningALegacyFileStartsTheOffice) {
  // The office start cannot be observed without soffice.
  if (!HaveDocumentConverter()) GTEST_SKIP() << "soffice is not installed";
  std::string install = top_ + "/install";
  fs::create_directories(install + "/conf");
  fs::create_directories(install + "/srv/webserver");
  fs::create_directory_symlink(root_, install + "/srv/webserver/webroot");
  WriteFile(install + "/conf/global.ini", "[webserver]\npath=srv\nwebserver=webserver\nwebroot=webroot\n"
                                         "[platform]\nopener=/bin/true\n");
  // b.DOC has an upper-case extension, which the test expects to count as legacy.
  WriteFile(root_ + "operation/a.txt", "text");
  WriteFile(root_ + "operation/b.DOC", "doc");
  ScopedEnv install_dir("QUIZHOST_INSTALL_DIR", install);
  // Stopping first sets officePid to 0, so the next check sees only what opening a.txt did.
  ProcessOfficeConverter().stop();
  EXPECT_EQ(OpenOperationFile("a.txt"), 0);
  EXPECT_EQ(ProcessOfficeConverter().officePid(), 0);
  EXPECT_EQ(OpenOperationFile("b.DOC"), 0);
  pid_t office = ProcessOfficeConverter().officePid();
  EXPECT_GT(office, 0);
  // Signal 0 only tests that the process exists.
  EXPECT_EQ(kill(office, 0), 0);
  // Stopped again so the office does not outlive the test.
  ProcessOfficeConverter().stop();
}

}  // namespace
