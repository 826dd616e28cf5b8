/*
 * Tests the HTTP client against a loopback server that records each raw request it receives. They
 * check the request line and headers of GET and POST, what statuses other than 200 and transport
 * errors return, the reply-size cap, and both percent-encoders. The last test feeds an encoded
 * form body to php-cgi and checks that the same bytes come back. Each case starts its own server,
 * and FastLimits keeps the error cases short.
 */
#include "platform/http_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/ports.h"
#include "platform/program_name.h"
#include "test_support.h"

extern char** environ;

namespace {

// A request split into its request line, its header lines and its body.
struct Request {
  std::string line;
  std::multiset<std::string> headers;
  std::string body;
};

// Splits at the first blank line. Header lines are split on CRLF, and the first piece is the
// request line. With no blank line the whole text is head and the body is empty. Headers go into a
// multiset, so their order does not matter but duplicates are counted. For example, "GET /
// HTTP/1.0\r\nHost: x" gives line "GET / HTTP/1.0" and one header "Host: x". The loop then stops
// because start passes the head's size.
Request Parse(const std::string& raw) {
  Request request;
  size_t head_end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, head_end);
  request.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
  size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (first) request.line = line; else request.headers.insert(line);
    first = false;
    start = end + 2;
  }
  return request;
}

// Perform's total time-out is connect plus transfer, so an exchange here ends after at most 1300
// ms. A silent server then fails quickly instead of after the default 90 s.
HttpLimits FastLimits() {
  HttpLimits limits;
  limits.connect_timeout_ms = 1000;
  limits.transfer_timeout_ms = 300;
  return limits;
}

// The HTTP library is opened by the first exchange, not linked into every program.
TEST(HttpClientLibrary, IsLoadedByTheFirstExchange) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("ok")}; });
  EXPECT_EQ(HttpGet("127.0.0.1", server.port(), "", FastLimits()), "ok");
  // Checks that the library is mapped into the process once an exchange has run.
  EXPECT_NE(ReadFile("/proc/self/maps").find("/libcurl.so.4"), std::string::npos);
}

TEST(HttpGetTest, SendsHttp10RequestWithProgramNameAndReturnsBody) {
  struct Case {
    std::string path;
    std::string request_line;
  } cases[] = {
      {"index.php/task/exam/type/word", "GET /index.php/task/exam/type/word HTTP/1.0"},
      {"", "GET / HTTP/1.0"},
      {"a\xD6\xD0?x=1", "GET /a\xD6\xD0?x=1 HTTP/1.0"},  // GBK bytes go out as they are
      // Controls and blanks cannot end the request line or add a header.
      {"a b\r\nX-Injected: 1", "GET /a%20b%0D%0AX-Injected:%201 HTTP/1.0"},
  };
  // The fourth case shows RequestTarget at work. The blank becomes %20, CR becomes %0D and LF
  // becomes %0A, while ':' and bytes above 0x7F are kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("12|7.doc|88")}; });
    EXPECT_EQ(HttpGet("127.0.0.1", server.port(), c.path, FastLimits()), "12|7.doc|88");
    ASSERT_EQ(server.requests().size(), 1u);
    Request request = Parse(server.requests()[0].raw);
    EXPECT_EQ(request.line, c.request_line);
    // Only Host and User-Agent are expected. The empty "Accept:" header that Perform adds for a
    // GET removes curl's default Accept line.
    std::multiset<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                           "User-Agent: " + ProgramName()};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.body, "");
  }
  // The agent is the running program's name, here the test binary's.
  EXPECT_EQ(ProgramName(), "platform_test");
}

TEST(HttpPostFormTest, SendsSortedEncodedFormWithSessionAgent) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("stored")}; });
  // std::map orders the fields by name, so the body is bid, msg, rid whatever order they are
  // written in.
  FormFields fields = {{"rid", "12"}, {"msg", "ok"}, {"bid", "7"}};
  EXPECT_EQ(HttpPostForm("127.0.0.1", server.port(), "/score.php", fields, FastLimits()), "stored");
  // The path is used unchanged: no slash is added.
  EXPECT_EQ(HttpPostForm("127.0.0.1", server.port(), "score.php", {}, FastLimits()), "stored");

  ASSERT_EQ(server.requests().size(), 2u);
  Request first = Parse(server.requests()[0].raw);
  EXPECT_EQ(first.line, "POST /score.php HTTP/1.0");
  // Content-Length 19 is the length of "bid=7&msg=ok&rid=12": 5 + 1 + 6 + 1 + 6.
  std::multiset<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                         "User-Agent: session",
                                         "Accept: text*/*",
                                         "Content-Type: application/x-www-form-urlencoded",
                                         "Content-Length: 19"};
  EXPECT_EQ(first.headers, expected);
  EXPECT_EQ(first.body, "bid=7&msg=ok&rid=12");

  Request second = Parse(server.requests()[1].raw);
  // The path goes into the request line exactly as given, without a leading slash.
  EXPECT_EQ(second.line, "POST score.php HTTP/1.0");
  EXPECT_EQ(second.headers.count("Content-Length: 0"), 1u);
  EXPECT_EQ(second.body, "");
}

TEST(HttpClientTest, StatusOtherThan200GivesEmptyText) {
  for (std::string reply : {LoopbackHttpServer::NotFound(),
                            std::string("HTTP/1.0 500 Internal Server Error\r\n\r\nboom"),
                            std::string("HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n"),
                            std::string("HTTP/1.0 204 No Content\r\n\r\n")}) {
    SCOPED_TRACE(reply);
    // Each server sees two requests, a GET and a POST. The 302 is not followed because Perform
    // sets no redirect option. The 204 has no body, so CollectBody never runs, and the status
    // check after easy_perform yields the empty text.
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{reply}; });
    EXPECT_EQ(HttpGet("127.0.0.1", server.port(), "x", FastLimits()), "");
    EXPECT_EQ(HttpPostForm("127.0.0.1", server.port(), "/x", {{"a", "1"}}, FastLimits()), "");
    EXPECT_EQ(server.requests().size(), 2u);
  }
}

TEST(HttpClientTest, TransportErrors) {
  // GET keeps what arrived before the error; POST reports the error with its code and context 1.
  struct Case {
    const char* name;
    LoopbackHttpServer::Reply reply;
    std::string get_result;
    std::string post_result;
  } cases[] = {
      {"cut off", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"}, "abc",
       "Internet Exception\r\nm_dwError18,m_dwContextError1"},
      {"no reply", {"", true}, "", "Internet Exception\r\nm_dwError28,m_dwContextError1"},
      {"garbage", {"\x01\x02 not http\r\n\r\n"}, "", "Internet Exception\r\nm_dwError1,m_dwContextError1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) { return c.reply; });
    EXPECT_EQ(HttpGet("127.0.0.1", server.port(), "x", FastLimits()), c.get_result);
    EXPECT_EQ(HttpPostForm("127.0.0.1", server.port(), "/x", {}, FastLimits()), c.post_result);
  }
  // Connecting fails at once, so GET has nothing to keep and returns empty.
  int port = FreePort();  // nothing listens there
  EXPECT_EQ(HttpGet("127.0.0.1", port, "x", FastLimits()), "");
  EXPECT_EQ(HttpPostForm("127.0.0.1", port, "/x", {}, FastLimits()),
            "Internet Exception\r\nm_dwError7,m_dwContextError1");
}

TEST(HttpClientTest, ReplyLargerThanLimitIsCutOff) {
  std::string big(4u << 20, 'x');
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok(big)}; });
  HttpLimits limits = FastLimits();
  // CollectBody refuses the first chunk that would pass 64 KiB. GET therefore returns at most the
  // bytes that fit, all 'x'. POST's error code is CURLE_FILESIZE_EXCEEDED (63), because too_large
  // replaces curl's own write error.
  limits.max_reply_bytes = 64 * 1024;
  std::string got = HttpGet("127.0.0.1", server.port(), "x", limits);
  EXPECT_LE(got.size(), limits.max_reply_bytes);
  EXPECT_EQ(got, std::string(got.size(), 'x'));
  EXPECT_EQ(HttpPostForm("127.0.0.1", server.port(), "/x", {}, limits),
            "Internet Exception\r\nm_dwError63,m_dwContextError1");
}

// A query value keeps the unreserved characters only; every other byte, a blank and the bytes of a
// non-ASCII character among them, is written as %XX.
TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
      {"\xD6\xD0\x7F\x01", "%D6%D0%7F%01"},
  };
  // PercentEncode keeps '~' and encodes '*', the reverse of EncodeFormBody as its "-._*~!" case
  // shows.
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
}

TEST(EncodeFormBodyTest, EncodesNamesAndValuesByteForByte) {
  struct Case {
    FormFields fields;
    std::string body;
  } cases[] = {
      {{}, ""},
      {{{"bid", "7"}, {"msg", "ok"}, {"rid", "12"}}, "bid=7&msg=ok&rid=12"},
      {{{"msg", "a&b=c+50%"}}, "msg=a%26b%3Dc%2B50%25"},
      {{{"msg", "C:\\a b/c.doc<br>"}}, "msg=C%3A%5Ca+b%2Fc.doc%3Cbr%3E"},
      {{{"msg", "\xD6\xD0\xCE\xC4"}}, "msg=%D6%D0%CE%C4"},
      {{{"a b", ""}, {"", "x"}}, "=x&a+b="},
      {{{"k", "-._*~!"}}, "k=-._*%7E%21"},
      // Names sort byte-wise: upper case before lower case, high bytes last.
      {{{"\xB0", "1"}, {"b", "2"}, {"B", "3"}}, "B=3&b=2&%B0=1"},
  };
  // In the last case, byte-wise order puts 'B' (0x42) before 'b' (0x62) before 0xB0. In the case
  // before it, the empty name sorts first.
  for (const Case& c : cases) EXPECT_EQ(EncodeFormBody(c.fields), c.body);
}

// Runs php-cgi on `body` as a posted form and returns what the script prints for $_POST: one line
// "hex(name)=hex(value)" per field.
std::string ParseWithPhp(const std::string& body) {
  TempDir folder;
  std::string script = folder / "echo.php";
  std::string input = folder / "body";
  // The script prints names and values in hex, so every byte, including the high and control
  // bytes, can be compared exactly.
  WriteFile(script, "<?php foreach ($_POST as $k => $v) { echo bin2hex($k), '=', bin2hex($v), \"\\n\"; }\n");
  WriteFile(input, body);

  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin is the body file and its stdout is the pipe. It closes its copy of the read
  // end.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env = {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                                  "CONTENT_LENGTH=" + std::to_string(body.size()), "SCRIPT_FILENAME=" + script,
                                  "REDIRECT_STATUS=200", "GATEWAY_INTERFACE=CGI/1.1"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char program[] = "php-cgi";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "php-cgi", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that read sees end of file once the child exits. Otherwise
  // the loop below would block forever.
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  if (rc != 0) return "php-cgi could not be started";
  // php-cgi prints CGI headers first; only what follows the blank line is the script's output.
  size_t head_end = output.find("\r\n\r\n");
  return head_end == std::string::npos ? output : output.substr(head_end + 4);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // Two lowercase hex digits and the NUL, matching bin2hex's format.
  char buffer[3];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

TEST(HttpPostFormTest, FeedbackArrivesIntactAtPhpFormParser) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::Ok("")}; });
  // A path, a percentage and GBK text: 中文 and a character whose trail byte is "\".
  std::string msg = "a&b=c+50% C:\\x\\y.doc \xD6\xD0\xCE\xC4 \x95\x5C<br>";
  FormFields fields = {{"bid", "88"}, {"msg", msg}, {"rid", "12345"}, {"rs", "2"}, {"score", "0"}, {"type", "word"}};
  HttpPostForm("127.0.0.1", server.port(), "/score.php", fields, FastLimits());
  ASSERT_EQ(server.requests().size(), 1u);
  std::string parsed = ParseWithPhp(Parse(server.requests()[0].raw).body);
  std::string expected;
  // The expectation follows map order. PHP keeps the fields in body order, which is that same name
  // order, so a byte changed anywhere in encoding or parsing shows up as a mismatch.
  for (const auto& [name, value] : fields) expected += Hex(name) + "=" + Hex(value) + "\n";
  EXPECT_EQ(parsed, expected);
}

}  // namespace
