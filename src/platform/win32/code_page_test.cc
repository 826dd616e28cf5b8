#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/code_page.h"
#include "platform/win32/wide_text.h"

namespace {

// 考生 in GBK (code page 936) and in UTF-8.
const std::string kCandidateGbk = "\xBF\xBC\xC9\xFA";
const std::string kCandidateUtf8 = "\xE8\x80\x83\xE7\x94\x9F";

TEST(WindowsCodePage, ConvertsBetweenGbkUtf8AndUtf16) {
  EXPECT_EQ(Utf8ToGbk(kCandidateUtf8 + "-a.txt"), kCandidateGbk + "-a.txt");
  EXPECT_EQ(GbkToUtf8(kCandidateGbk + "-a.txt"), kCandidateUtf8 + "-a.txt");
  EXPECT_EQ(GbkToWide(kCandidateGbk), L"\u8003\u751F");
  EXPECT_EQ(WideToGbk(L"\u8003\u751F"), kCandidateGbk);
  EXPECT_EQ(Utf16ToGbk(u"\u8003\u751F"), kCandidateGbk);
  EXPECT_EQ(Utf16ToUtf8(u"\u8003\u751F\U0001F600"), kCandidateUtf8 + "\xF0\x9F\x98\x80");
  // Windows' code page 936 has the euro sign at 0x80.
  EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(WindowsCodePage, WhatGbkCannotHoldBecomesOneQuestionMarkPerCharacter) {
  struct Case {
    std::string utf8, gbk;
  } cases[] = {
      {"a\xF0\x9F\x98\x80" "b", "a?b"},        // beyond the basic plane
      {"a\xFF" "b", "a?b"},                    // not UTF-8 at all
      {"a\xE8\x80" "b", "a?b"},                // cut short
      {"\xC0\xAF", "?"},                       // overlong
      {"\xED\xA0\x80", "?"},                   // an encoded surrogate
      {"\x80\x80", "??"},                       // stray continuation bytes
      {kCandidateUtf8 + "\xE0\xB8\x81", kCandidateGbk + "?"},  // Thai: not in GBK, and no "best fit"
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
  EXPECT_EQ(Utf16ToGbk(u"a\xD800" "b"), "a?b");
  EXPECT_EQ(Utf16ToUtf8(u"a\xDC00"), "a?");
}

TEST(WindowsCodePage, BytesThatAreNotGbkBecomeQuestionMarks) {
  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a?b");
  EXPECT_EQ(GbkToUtf8(kCandidateGbk + "\x81"), kCandidateUtf8 + "?");  // a lead byte at the end
  EXPECT_EQ(GbkToWide("\xBF\xBC\xFF"), L"\u8003?");
}

TEST(WindowsCodePage, PathsTakeBackslashesButTrailBytesStay) {
  // 誠 is 0xD5 0x5C in GBK: its trail byte is "\" and must not be taken for a separator.
  EXPECT_EQ(WidePath("C:/dir/\xD5\x5C.txt"), L"C:\\dir\\\u8AA0.txt");
  EXPECT_EQ(WideToGbk(WidePath("C:/dir/\xD5\x5C.txt")), "C:\\dir\\\xD5\x5C.txt");
}

}  // namespace
