#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace {

// "表" is B1 ED in GBK.
const std::string kGbkBiao = "\xB1\xED";

TEST(GbkConversion, RoundTripsChineseAndAscii) {
  std::string utf8 = "考生文件夹 a-1";
  std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.size(), 5u * 2 + 4);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk("表"), kGbkBiao);
}

TEST(GbkConversion, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji: not in GBK
  EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");              // not UTF-8
  EXPECT_EQ(GbkToUtf8("a\x81"), "a?");                   // lead byte cut off
  EXPECT_EQ(Utf16ToGbk(u"x表😀"), "x" + kGbkBiao + "?");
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

}  // namespace
