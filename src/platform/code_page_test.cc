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
  EXPECT_EQ(Utf8ToGbk("x\xE8!"), "x?!");                  // a stray lead byte takes nothing after it
  EXPECT_EQ(Utf8ToGbk("x\xE8\x80"), "x?");                // a character cut off at the end
  EXPECT_EQ(GbkToUtf8("a\x81"), "a?");                   // lead byte cut off
  EXPECT_EQ(Utf16ToGbk(u"x表😀"), "x" + kGbkBiao + "?");
}

// What the system's converter gives for a whole text, "?" for each unit it cannot convert, a unit
// being as long as `unit` says: the reference the tables are held to.
std::string Whole(const char* to, const char* from, const std::string& text, size_t (*unit)(const char*, size_t)) {
  iconv_t cd = iconv_open(to, from);
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    char buffer[64];
    char* o = buffer;
    size_t room = sizeof buffer;
    size_t rc = iconv(cd, &in, &left, &o, &room);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    size_t skip = unit(in, left);
    in += skip;
    left -= skip;
    out += '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// A GBK unit: a lead byte with a byte that may trail it, or one byte.
size_t GbkUnitOf(const char* p, size_t left) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  unsigned char trail = left >= 2 ? static_cast<unsigned char>(p[1]) : 0;
  return lead >= 0x81 && lead <= 0xFE && left >= 2 && trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
}

// A malformed UTF-8 sequence: as long as its lead byte says, up to its first byte that is no
// continuation.
size_t Utf8UnitOf(const char* p, size_t left) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  size_t size = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (size > left) size = left;
  for (size_t k = 1; k < size; ++k)
    if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return k;
  return size;
}

std::string WholeToUtf8(const std::string& gbk) { return Whole("UTF-8", "CP936", gbk, GbkUnitOf); }
std::string WholeToGbk(const std::string& utf8) { return Whole("GBK", "UTF-8", utf8, Utf8UnitOf); }

// Characters are converted one at a time and remembered within a call: the result must be what
// the system's converter gives for the whole text, "?" for each malformed or unmapped unit, for
// texts that repeat characters, mix them with ASCII, and hold the euro sign, cut-off leads and
// lead bytes whose next byte is no trail.
TEST(GbkConversion, ToUtf8GivesWhatTheWholeTextConvertsTo) {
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
  for (const std::string& text : texts) EXPECT_EQ(GbkToUtf8(text), WholeToUtf8(text)) << testing::PrintToString(text);
}

// The tables give what the system's converter gives, for every GBK unit and every character of the
// basic plane, alone and between other text.
TEST(GbkConversion, EveryCharacterConvertsAsTheSystemConvertsIt) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    const std::string single(1, static_cast<char>(lead));
    ASSERT_EQ(GbkToUtf8(single), WholeToUtf8(single)) << lead;
    for (int trail = 0x30; lead >= 0x81 && lead <= 0xFE && trail <= 0xFF; ++trail) {
      const std::string pair = "a" + single + static_cast<char>(trail) + "b";
      ASSERT_EQ(GbkToUtf8(pair), WholeToUtf8(pair)) << lead << " " << trail;
    }
  }
  auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
  };
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    const std::string text = "a" + utf8(c) + "b";
    ASSERT_EQ(Utf8ToGbk(text), WholeToGbk(text)) << static_cast<unsigned>(c);
  }
  // Beyond the basic plane GBK has nothing, and the converter drops language tags (U+E0000-E007F).
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += c >= 0xDFF00 && c < 0xE0200 ? 1 : 251) {
    const std::string text = "a" + utf8(c) + "b";
    ASSERT_EQ(Utf8ToGbk(text), WholeToGbk(text)) << static_cast<unsigned>(c);
  }
}

// Malformed UTF-8 comes out as the system's converter has it: overlong and cut-off sequences,
// surrogates, stray continuation bytes, leads past U+10FFFF, and runs of them.
TEST(GbkConversion, MalformedUtf8ConvertsAsTheSystemConvertsIt) {
  std::vector<std::string> texts;
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int second : {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
      texts.push_back({static_cast<char>(lead)});
      texts.push_back({static_cast<char>(lead), static_cast<char>(second)});
      texts.push_back({static_cast<char>(lead), static_cast<char>(second), '\x80'});
      texts.push_back({static_cast<char>(lead), static_cast<char>(second), '\xBF', 'x'});
      texts.push_back({static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80', '\x80'});
    }
  std::mt19937 random(11);
  const unsigned char bytes[] = {'a', 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xE8, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int k = random() % 12; k > 0; --k) text += static_cast<char>(bytes[random() % sizeof bytes]);
    texts.push_back(text);
  }
  for (const std::string& text : texts) ASSERT_EQ(Utf8ToGbk(text), WholeToGbk(text)) << testing::PrintToString(text);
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
