#include "common/text.h"

#include <gtest/gtest.h>

namespace {

// "表" is B1 ED in GBK; "乗" is 81 5C: its trail byte is a backslash.
const std::string kBiao = "\xB1\xED";
const std::string kTrailBackslash = "\x81\x5C";

TEST(GbkConversion, RoundTripsChineseAndAscii) {
  std::string utf8 = "考生文件夹 a-1";
  std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.size(), 5u * 2 + 4);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk("表"), kBiao);
}

TEST(GbkConversion, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji: not in GBK
  EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");              // not UTF-8
  EXPECT_EQ(GbkToUtf8("a\x81"), "a?");                   // lead byte cut off
  EXPECT_EQ(Utf16ToGbk(u"x表😀"), "x" + kBiao + "?");
}

// One encoder converts string after string, whatever the one before held: a cut-off character at
// the end of one string must not run into the next.
TEST(GbkConversion, EncoderKeepsNothingFromOneStringToTheNext) {
  GbkEncoder encoder;
  for (const char* utf8 : {"表", "a\xE8\x80", "\x83" "b", "x\xF0\x9F\x98\x80", "plain", "", "考生文件夹"}) {
    EXPECT_EQ(encoder(utf8), Utf8ToGbk(utf8)) << utf8;
  }
  EXPECT_EQ(encoder("a\xE8\x80"), "a?");
  EXPECT_EQ(encoder("\x83" "b"), "?b");
}

TEST(GbkHelpers, NeverMatchInsideADoubleByteCharacter) {
  std::string s = "a" + kTrailBackslash + "b";
  EXPECT_EQ(GbkFind(s, "\\"), std::string::npos);
  EXPECT_EQ(GbkFind(s, "b"), 3u);
  EXPECT_EQ(GbkFind(s, kTrailBackslash), 1u);
  EXPECT_EQ(GbkFind("abcabc", "c", 3), 5u);
  // "\xB1" + "\xED\xB1\xED": the token ED B1 only occurs across a character boundary.
  EXPECT_EQ(GbkFind(kBiao + kBiao, "\xED\xB1"), std::string::npos);

  EXPECT_TRUE(GbkStartsWith(kBiao + "x", kBiao));
  EXPECT_FALSE(GbkStartsWith(kBiao, "\xB1"));
  EXPECT_FALSE(GbkStartsWith("ab", "abc"));

  EXPECT_EQ(GbkTruncate(kBiao + kBiao, 3), kBiao);
  EXPECT_EQ(GbkTruncate("abc", 2), "ab");
}

TEST(GbkHelpers, TrimAndCase) {
  EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_TRUE(GbkEqualsNoCase("Server", "sERVER"));
  // The trail byte 0x5A ("Z") of a double-byte character is not a letter to fold.
  EXPECT_FALSE(GbkEqualsNoCase("\x81\x5A", "\x81z"));
  EXPECT_EQ(StrPrintf("%06x|%f", 0xff, 1.5), "0000ff|1.500000");
}

}  // namespace
