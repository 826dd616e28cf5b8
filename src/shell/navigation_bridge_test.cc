/*
 * Drives NavigationBridge with recording actions and compares the calls, in order, against an
 * expected list. The table pins the edge cases of both rules: the three-character trim of the
 * open-file argument, the markers without case, the single skipped separator after the command
 * path, the empty command when no slash follows, the #bank_ exception and the case-sensitive
 * address prefix. The second test feeds megabyte-long addresses and embedded NUL or high bytes.
 */
#include "shell/navigation_bridge.h"

#include <gtest/gtest.h>

namespace {

TEST(NavigationBridgeTest, RecognisesOpenFileAndCommandAddresses) {
  const std::string base = "http://127.0.0.1:10000/";
  const std::string marker = "javascript:void('fn=";
  // An empty calls list means that neither action may fire.
  struct Case {
    std::string url;
    std::string command_path;
    std::vector<std::string> calls;  // "open <argument>" / "exam <command>", in call order
  } cases[] = {
      {"javascript:void('fn=12|word|7.doc');", "check", {"open 12|word|7.doc"}},
      {"JavaScript:Void('FN=12|word|7.doc');", "check", {"open 12|word|7.doc"}},
      {marker, "check", {"open "}},
      {marker + "ab", "check", {"open "}},
      {marker + "abc", "check", {"open "}},
      {marker + "abcd", "check", {"open a"}},
      {marker + "a|\xD6\xD0.doc');", "check", {"open a|\xD6\xD0.doc"}},
      {"javascript:void('fn", "check", {}},
      {"javascript:void(0)", "check", {}},
      {" javascript:void('fn=a');", "check", {}},
      {"http://127.0.0.1:10000/check/exam/id/3", "check", {"exam exam"}},
      {"http://127.0.0.1:10000/check/unit%207/x", "check", {"exam unit%207"}},
      {"http://127.0.0.1:10000/check/exam", "check", {"exam "}},
      {"http://127.0.0.1:10000/check", "check", {"exam "}},
      {"http://127.0.0.1:10000/check/", "check", {"exam "}},
      {"http://127.0.0.1:10000/check//x", "check", {"exam "}},
      {"http://127.0.0.1:10000/checkX/a/b", "check", {"exam "}},
      {"http://127.0.0.1:10000/checkXa/b", "check", {"exam a"}},
      {"http://127.0.0.1:10000/check/exam/id/3#bank_2", "check", {}},
      {"http://127.0.0.1:10000/check/#bank_", "check", {}},
      {"http://127.0.0.1:10000/Check/exam/id", "check", {}},
      {"HTTP://127.0.0.1:10000/check/exam/id", "check", {}},
      {"http://127.0.0.1:10001/check/exam/id", "check", {}},
      {"http://127.0.0.1:10000/index.php", "check", {}},
      {"http://127.0.0.1:10000/chec", "check", {}},
      {"", "check", {}},
      // An empty command path makes every local address a command.
      {"http://127.0.0.1:10000/a/b", "", {"exam "}},
      {"http://127.0.0.1:10000/xa/b", "", {"exam a"}},
      {"http://127.0.0.1:10000/", "", {"exam "}},
  };
  // Each case gets a fresh calls vector, so no case leaks into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.command_path);
    std::vector<std::string> calls;
    NavigationActions actions;
    actions.open_file = [&](const std::string& argument) { calls.push_back("open " + argument); };
    actions.exam_command = [&](const std::string& command) { calls.push_back("exam " + command); };
    NavigationBridge(c.url, base, c.command_path, actions);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(NavigationBridgeTest, AddressesOfAnyLengthAndContent) {
  const std::string base = "http://127.0.0.1:10000/";
  std::vector<std::string> calls;
  NavigationActions actions;
  actions.open_file = [&](const std::string& argument) { calls.push_back("open " + argument); };
  actions.exam_command = [&](const std::string& command) { calls.push_back("exam " + command); };

  // A command of 2^20 characters must come through whole.
  std::string long_command(1 << 20, 'c');
  NavigationBridge(base + "check/" + long_command + "/x", base, "check", actions);
  NavigationBridge("javascript:void('fn=" + std::string(1 << 20, 'f') + "');", base, "check", actions);
  // Thirteen bytes with a leading NUL: the marker is not at the start, so nothing fires.
  NavigationBridge(std::string("\0\xFF\x81javascript", 13), base, "check", actions);
  // The explicit length of 24 keeps the NUL; 20 marker bytes plus NUL plus 3 trimmed bytes leave
  // just the NUL as the argument.
  NavigationBridge(std::string("javascript:void('fn=\0');", 24), base, "check", actions);
  // Three calls in order: the long command, the long argument and the NUL argument.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "exam " + long_command);
  EXPECT_EQ(calls[1], "open " + std::string(1 << 20, 'f'));
  EXPECT_EQ(calls[2], std::string("open \0", 6));
}

}  // namespace
