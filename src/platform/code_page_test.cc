#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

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

// Characters are converted one at a time and remembered within a call: the result must be what
// the system's converter gives for the whole text, "?" for each malformed or unmapped unit, for
// texts that repeat characters, mix them with ASCII, and hold the euro sign, cut-off leads and
// lead bytes whose next byte is no trail.
TEST(GbkConversion, ToUtf8GivesWhatTheWholeTextConvertsTo) {
  auto whole = [](const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string out;
    char* in = const_cast<char*>(gbk.data());
    size_t left = gbk.size();
    while (left > 0) {
      char buffer[64];
      char* o = buffer;
      size_t room = sizeof buffer;
      size_t rc = iconv(cd, &in, &left, &o, &room);
      out.append(buffer, static_cast<size_t>(o - buffer));
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
      unsigned char lead = static_cast<unsigned char>(*in);
      unsigned char trail = left >= 2 ? static_cast<unsigned char>(in[1]) : 0;
      size_t skip = lead >= 0x81 && lead <= 0xFE && left >= 2 && trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
      in += skip;
      left -= skip;
      out += '?';
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
  };
  std::vector<std::string> texts = {
      Utf8ToGbk("第1段SIZE<br>第2段SIZE<br>第3段字体<br>"), "\x80" "5", "a\x81", "\x81" "a", "\xFF\xFF",
      "\xA1\x40\xA1\x40", "\xFE\xFE" "x" "\xFE\xFE", "\x81\x7F" "b",
  };
  std::mt19937 random(7);
  const unsigned char bytes[] = {'a', '0', '<', 0x80, 0x81, 0xA1, 0xB1, 0xD6, 0xFE, 0xFF, 0x40, 0x7F, 0xA0, 0xE0};
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    for (int k = random() % 24; k > 0; --k) text += static_cast<char>(bytes[random() % sizeof bytes]);
    texts.push_back(text);
  }
  for (const std::string& text : texts) EXPECT_EQ(GbkToUtf8(text), whole(text)) << testing::PrintToString(text);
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
