#include "common/text.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// "表" is B1 ED in GBK; "乗" is 81 5C: its trail byte is a backslash.
const std::string kBiao = "\xB1\xED";
const std::string kTrailBackslash = "\x81\x5C";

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
  EXPECT_EQ(TrimBlanks(""), "");
  // Blanks are space and the controls 9 to 13; the controls beside them and other bytes stay.
  EXPECT_EQ(TrimBlanks("\v\fx\x0e"), "x\x0e");
  EXPECT_EQ(TrimBlanks("\x08y\n\r"), "\x08y");
  EXPECT_EQ(TrimBlanks("\xA1\xA1z\xA1\xA1 "), "\xA1\xA1z\xA1\xA1");
  EXPECT_TRUE(GbkEqualsNoCase("Server", "sERVER"));
  // The trail byte 0x5A ("Z") of a double-byte character is not a letter to fold.
  EXPECT_FALSE(GbkEqualsNoCase("\x81\x5A", "\x81z"));
  EXPECT_EQ(StrPrintf("%06x|%f", 0xff, 1.5), "0000ff|1.500000");
}

// A byte of 0x80 or above anywhere, in a whole eight-byte word or in the bytes after the last one,
// makes a text not ASCII.
TEST(GbkHelpers, AsciiOnlyWithoutAHighByteAnywhere) {
  for (std::size_t length = 0; length <= 20; ++length) {
    std::string text(length, 'a');
    EXPECT_TRUE(IsAscii(text)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (char high : {'\x80', '\xFF'}) {
        std::string marked = text;
        marked[at] = high;
        EXPECT_FALSE(IsAscii(marked)) << length << " " << at;
      }
    }
  }
  EXPECT_TRUE(IsAscii(std::string("\0\x7F", 2)));
}

// Every byte value in every place of a word, beside neighbours that could carry into it: only
// 'A'..'Z' change, to 'a'..'z'.
TEST(GbkHelpers, WordsLoseTheirCapitalsOnly) {
  for (int place = 0; place < 8; ++place) {
    for (int value = 0; value < 256; ++value) {
      for (std::uint64_t around : {0x0000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0x5A5A5A5A5A5A5A5Aull, 0x4040404040404040ull}) {
        std::uint64_t word = (around & ~(0xFFull << (8 * place))) | (static_cast<std::uint64_t>(value) << (8 * place));
        std::uint64_t expected = 0;
        for (int b = 0; b < 8; ++b) {
          std::uint64_t byte = word >> (8 * b) & 0xFF;
          if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
          expected |= byte << (8 * b);
        }
        ASSERT_EQ(LowerAsciiWord(word), expected) << place << " " << value << " " << around;
      }
    }
  }
}

// Every character's UTF-8 decodes back to it, at each length's ends; malformed sequences (overlong,
// surrogate, past U+10FFFF, cut off, a non-continuation inside) decode to nothing.
TEST(Utf8Helpers, CharactersRoundTripAndMalformedSequencesDecodeToNothing) {
  for (char32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string utf8;
    AppendUtf8(c, &utf8);
    char32_t back = 0;
    EXPECT_EQ(DecodeUtf8(utf8, 0, &back), utf8.size()) << static_cast<unsigned>(c);
    EXPECT_EQ(back, c);
  }
  for (const char* bad : {"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE8\x80", "\xE8\x41\x80", "\x80", "\xFF"}) {
    char32_t ignored;
    EXPECT_EQ(DecodeUtf8(bad, 0, &ignored), 0u) << testing::PrintToString(std::string(bad));
  }
}

}  // namespace
