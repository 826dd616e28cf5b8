/*
 * Drives ExamCommand against a loopback HTTP server and checks four things: the order of GETs and
 * POSTs, the form each POST carries, the "exam" fallback for blank commands, and a quiet end when
 * nothing listens. Graders are stubs that record what they were asked to grade.
 */
#include "exam/exam_command.h"

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "platform/ini_store.h"
#include "support/http_server.h"
#include "test_support.h"

namespace {

// An installation whose configuration points the interface at a test server on loopback.
class ExamCommandTest : public testing::Test {
 protected:
  // Members initialise in declaration order, so temp_ exists before install_ reads its path.
  // install_dir_ then points QUIZHOST_INSTALL_DIR at it for the test's lifetime.
  ExamCommandTest() : install_(temp_.path()), install_dir_("QUIZHOST_INSTALL_DIR", install_) {
    // The [webserver] keys make the web root install_ + "/srv/nginx/www/", which the grading test
    // expects in the paths given to the graders.
    WriteFile(install_ + "/conf/global.ini",
              "[server]\ninterface_url=127.0.0.1\ninterface_type=index.php/task/\ninterface_score=/score.php\n"
              "[webserver]\npath=srv\nwebserver=nginx\nwebroot=www\n"
              "[platform]\nhttp_connect_timeout=2\nhttp_timeout=1\n");
  }

  TempDir temp_;
  std::string install_;
  ScopedEnv install_dir_;
};

// Text up to the first CRLF; the whole string when there is none.
std::string RequestLine(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }
// Bytes after the blank line that ends the head; empty when the head never ends.
std::string Body(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? "" : raw.substr(end + 4);
}

TEST_F(ExamCommandTest, GradesThreeKindsInOrderAndPostsEachScore) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    std::string line = RequestLine(request.raw);
    // The word task gets a 404, and the test expects no word grading and an all-empty word form
    // afterwards.
    if (line == "GET /index.php/task/unit7/type/word HTTP/1.0") return LoopbackHttpServer::Reply{LoopbackHttpServer::NotFound()};
    if (line == "GET /index.php/task/unit7/type/excel HTTP/1.0")
      return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("12345|3.xls|88")};
    if (line == "GET /index.php/task/unit7/type/windows HTTP/1.0")
      return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("  777|w1.txt|9\r\n")};
    // Everything else, in practice the score POSTs, gets a plain 200.
    return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("saved")};
  });

  std::vector<std::string> graded;
  GraderSet graders;
  graders.word = [&](const std::string& file, const std::string&, const std::string&, GradeResult&) {
    graded.push_back("word " + file);
    return 0;
  };
  graders.excel = [&](const std::string& file, const std::string&, const std::string&, GradeResult& result) -> int {
    graded.push_back("excel " + file);
    result.full_mark = result.score = 10;
    // The grader claims a full score and then throws; the expected excel form still has rs=2 and
    // score=0.
    throw AutomationError("damaged workbook");
  };
  graders.windows = [&](const std::string&, const std::string& criteria, const std::string&, GradeResult& result) {
    graded.push_back("windows " + criteria);
    result.full_mark = result.score = 10;
    // Reserved characters, a space and two high bytes; the expected body percent-encodes them and
    // turns the space into '+'.
    result.feedback += "a&b=c+50% \xD6\xD0<br>";
    return 0;
  };

  // This object is given no content, yet the expected request paths match the [server] values the
  // fixture wrote to global.ini.
  IniFile config;
  testing::internal::CaptureStderr();
  // Leading blank and tab and the trailing blank are trimmed, leaving "unit7".
  ExamCommand(" \tunit7 ", config, server.port(), graders);
  std::string log = testing::internal::GetCapturedStderr();

  std::string web_root = install_ + "/srv/nginx/www/";
  // The windows grader receives the criteria path, built from the file name before its dot plus
  // ".ini".
  EXPECT_EQ(graded, (std::vector<std::string>{"excel " + web_root + "operation/12345/excel/3.xls",
                                              "windows " + web_root + "score/windows/w1.ini"}));
  EXPECT_NE(log.find("damaged workbook"), std::string::npos);

  std::vector<std::string> requests = server.raw_requests();
  // One GET and one POST per kind, six in all, strictly alternating.
  ASSERT_EQ(requests.size(), 6u);
  std::vector<std::string> lines;
  for (const std::string& r : requests) lines.push_back(RequestLine(r));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GET /index.php/task/unit7/type/word HTTP/1.0", "POST /score.php HTTP/1.0",
                       "GET /index.php/task/unit7/type/excel HTTP/1.0", "POST /score.php HTTP/1.0",
                       "GET /index.php/task/unit7/type/windows HTTP/1.0", "POST /score.php HTTP/1.0"}));
  EXPECT_EQ(Body(requests[1]), "bid=&msg=&rid=&rs=2&score=0&type=word");
  // rid and bid survive the thrown automation error; only the score fields are reset.
  EXPECT_EQ(Body(requests[3]), "bid=88&msg=&rid=12345&rs=2&score=0&type=excel");
  EXPECT_EQ(Body(requests[5]), "bid=9&msg=a%26b%3Dc%2B50%25+%D6%D0%3Cbr%3E&rid=777&rs=1&score=10&type=windows");
}

TEST_F(ExamCommandTest, BlankCommandIsExam) {
  // Empty, spaces only, and control whitespace only.
  for (const char* command : {"", "   ", "\t\r\n"}) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("")}; });
    IniFile config;
    ExamCommand(command, config, server.port(), GraderSet{});
    std::vector<std::string> requests = server.raw_requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(RequestLine(requests[0]), "GET /index.php/task/exam/type/word HTTP/1.0");
    EXPECT_EQ(RequestLine(requests[4]), "GET /index.php/task/exam/type/windows HTTP/1.0");
    // An empty reply body yields empty rid and bid, rs=2 and score 0.
    EXPECT_EQ(Body(requests[5]), "bid=&msg=&rid=&rs=2&score=0&type=windows");
  }
}

TEST_F(ExamCommandTest, UnreachableServerEndsQuietly) {
  int calls = 0;
  GraderSet graders;
  graders.word = [&](const std::string&, const std::string&, const std::string&, GradeResult&) { return ++calls; };
  IniFile config;
  // The grader counter staying at zero shows no descriptor reached grading.
  ExamCommand("exam", config, 1, graders);  // nothing listens on port 1
  EXPECT_EQ(calls, 0);
}

}  // namespace
