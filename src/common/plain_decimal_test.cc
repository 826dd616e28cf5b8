#include "common/plain_decimal.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// What is taken is what strtod makes of the same text, to the bit; what is not, is left to it.
TEST(PlainDecimal, ReadsWhatStrtodReadsOrDeclines) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"0", true},      {"12", true},       {"12.000000", true},       {"0.1", true},
      {".5", true},     {"5.", true},       {"3.14159265358979", true}, {"999999999999999", true},
      {"0.000000000000001", false},  // 16 digits
      {"1234567890123456", false},   {"", false}, {".", false}, {"-1", false}, {"+1", false},
      {" 1", false},    {"1 ", false},      {"1e3", false},             {"1.2.3", false},
      {"0x10", false},  {"inf", false},     {"1,5", false},
  };
  for (const auto& c : cases) {
    double value = -1;
    ASSERT_EQ(ParsePlainDecimal(c.text, &value), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(value, std::strtod(c.text, nullptr)) << c.text;
    }
  }
  // Values that need the correct rounding of the division: every two-place price and every
  // fraction of up to six places with a few integer digits.
  unsigned state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    std::string text = std::to_string(state % 100000) + "." + std::to_string(state / 7 % 1000000);
    double value = 0;
    ASSERT_TRUE(ParsePlainDecimal(text, &value)) << text;
    ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
  }
}

// Exactly the texts "%d" writes: one spelling per number, nothing beyond an int.
TEST(PlainDecimal, IntsAsPrintfWritesThem) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"0", 0},           {"7", 7},          {"-12", -12},      {"2147483647", 2147483647},
               {"-2147483648", INT_MIN},              {"2147483648", std::nullopt},
               {"-0", std::nullopt}, {"007", std::nullopt}, {"+7", std::nullopt}, {"", std::nullopt},
               {"-", std::nullopt},  {"1 ", std::nullopt},  {"1.0", std::nullopt}, {"12345678901", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParsePlainInt(c.text), c.value) << c.text;
}

}  // namespace
