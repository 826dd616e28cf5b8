#include "xlsx/number_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberFormat, ShowsValuesAsExcelDoes) {
  struct Case {
    double value;
    std::string code;
    double available;
    const char* expected;
  } cases[] = {
      {1234567, "#,##0", -1, "1,234,567"},
      {3.14159, "0.00", -1, "3.14"},
      {0.256, "0%", -1, "26%"},
      {-0.5, "0.0%", -1, "-50.0%"},
      {1234.5, "\"¥\"#,##0.00", -1, "¥1,234.50"},
      {1234.5, "[$¥-804]#,##0.00", -1, "¥1,234.50"},
      {-1234.5, "#,##0.00;(#,##0.00)", -1, "(1,234.50)"},
      {-1234.5, BuiltinNumberFormat(7), -1, "¥-1,234.50"},
      {0, "0.00;-0.00;\"零\"", -1, "零"},
      {1234, "0_);(0)", -1, "1234 "},
      {0.5, "#.00", -1, ".50"},
      {2.5, "0.0#", -1, "2.5"},
      {12345.678, "0.00E+00", -1, "1.23E+04"},
      {5, "@", -1, "5"},
      {-3, "0", -1, "-3"},
      {-0.001, "0.00", -1, "0.00"},
      // Dates and times: serial 45365 is Thursday 2024-03-14.
      {45365, "yyyy\"年\"m\"月\"d\"日\"", -1, "2024年3月14日"},
      {45365, BuiltinNumberFormat(14), -1, "2024/3/14"},
      {45365, BuiltinNumberFormat(31), -1, "2024年3月14日"},
      {45365, BuiltinNumberFormat(57), -1, "2024年3月"},
      {45365, BuiltinNumberFormat(58), -1, "3月14日"},
      {45365, "aaaa", -1, "星期四"},
      {45365, "d-mmm-yy", -1, "14-Mar-24"},
      {45365.54524305555, "h:mm:ss", -1, "13:05:09"},
      {45365.54524305555, "yyyy-mm-dd hh:mm", -1, "2024-03-14 13:05"},
      {0.5, "h:mm AM/PM", -1, "12:00 PM"},
      {0.25, BuiltinNumberFormat(34), -1, "上午6时00分"},
      {1.5, "[h]:mm:ss", -1, "36:00:00"},
      {60, "yyyy-m-d", -1, "1900-2-29"},  // Excel's fictitious leap day
      {61, "yyyy-m-d", -1, "1900-3-1"},
      {1, "yyyy-m-d", -1, "1900-1-1"},
      {-1, "yyyy-m-d", 4, "####"},
      {1e300, "yyyy-m-d", 4, "####"},
      // General: at most 11 characters, and no more than the column holds.
      {1.0 / 3, "General", -1, "0.333333333"},
      {1.0 / 3, "General", 8.43, "0.333333"},
      {250.0 / 3, "General", 8.43, "83.33333"},
      {0.1 + 0.2, "General", -1, "0.3"},
      {-2.5, "General", 8.43, "-2.5"},
      {100, "General", 8.43, "100"},
      {123456789012, "General", -1, "1.23457E+11"},
      {123456789012, "General", 8.43, "1.23E+11"},
      {0.000000000123, "General", -1, "1.23E-10"},
      // Fixed formats fill a cell that is too narrow with "#".
      {1234567, "#,##0", 4.29, "####"},
      {45365, BuiltinNumberFormat(31), 8.43, "########"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCellNumber(c.value, c.code, false, c.available), c.expected) << c.code << " " << c.value;
}

// Excel cuts a value to 15 significant digits and then rounds half away from zero, in every
// numeric path; printf's rounding of the binary value goes the other way in each of these.
TEST(NumberFormat, RoundsHalfAwayFromZeroAfterFifteenDigits) {
  struct Case {
    double value;
    std::string code;
    double available;
    const char* expected;
  } cases[] = {
      {43.625, "0.00", -1, "43.63"},
      {-43.625, "0.00", -1, "-43.63"},
      {1.005, "0.00_ ", -1, "1.01 "},
      {2.675, "0.00", -1, "2.68"},
      {0.125, "#.00", -1, ".13"},
      {2.5, "0", -1, "3"},
      {-2.5, "0", -1, "-3"},
      {0.23949999999999999, "0.0%", -1, "24.0%"},
      {0.0245, "0.0%", -1, "2.5%"},
      {1234.5, "#,##0", -1, "1,235"},
      {1234567.125, "#,##0.00", -1, "1,234,567.13"},
      {2500, "0,", -1, "3"},
      {1250, "0.0,", -1, "1.3"},
      {0.0001235, "0.00E+00", -1, "1.24E-04"},
      {9.995, "0.00E+00", -1, "1.00E+01"},
      {-0.004, "0.00", -1, "0.00"},
      {0.125, "General", 4, "0.13"},
      {1.0 / 3, "General", 8.43, "0.333333"},
      {2.5e15, "General", -1, "2.5E+15"},
      {123456785000, "General", 8.43, "1.23E+11"},
      {1234567850000, "General", -1, "1.23457E+12"},
      // Fractions: a fixed denominator rounds the numerator half away from zero; otherwise the
      // closest fraction with as many denominator digits as placeholders.
      {2.0625, "# ?/8", -1, "2 1/8"},
      {0.3125, "?/8", -1, "3/8"},
      {-1.25, BuiltinNumberFormat(12), -1, "-1 1/4"},
      {3, BuiltinNumberFormat(12), -1, "3    "},
      // Fractions of a second round the time once, at the shown digit.
      {1.25 / 86400, "mm:ss.0", -1, "00:01.3"},
      {45.675 / 86400, "mm:ss.00", -1, "00:45.68"},
      {(86399.5) / 86400, "h:mm:ss", -1, "0:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCellNumber(c.value, c.code, false, c.available), c.expected) << c.code << " " << c.value;
}

// The edges of the 1900 date system: day 0 is 1900-01-00, serial 60 the fictitious 29 February,
// weekdays before March 1900 follow Excel's calendar (serial 1 is a Sunday), negative serials are
// no dates, and the fraction is the time of day.
TEST(NumberFormat, The1900DateSystemEdges) {
  struct Case {
    double value;
    std::string code;
    const char* expected;
  } cases[] = {
      {0, BuiltinNumberFormat(14), "1900/1/0"},
      {0, "yyyy-mm-dd", "1900-01-00"},
      {0, "aaaa", "星期六"},
      {1, "dddd", "Sunday"},
      {59, "yyyy/m/d ddd", "1900/2/28 Tue"},
      {60, "yyyy/m/d ddd", "1900/2/29 Wed"},
      {61, "yyyy/m/d ddd", "1900/3/1 Thu"},
      {0.5, BuiltinNumberFormat(22), "1900/1/0 12:00"},
      {0.75, "h:mm", "18:00"},
      {59.99999999, "yyyy/m/d h:mm:ss", "1900/2/29 0:00:00"},
      {-0.5, "h:mm", "############"},
      {-1, BuiltinNumberFormat(14), "############"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCellNumber(c.value, c.code, false, c.expected[0] == '#' ? 12 : -1), c.expected)
        << c.code << " " << c.value;
}

TEST(NumberFormat, The1904DateSystemStartsIn1904) {
  EXPECT_EQ(FormatCellNumber(0, "yyyy-m-d", true, -1), "1904-1-1");
  EXPECT_EQ(FormatCellNumber(1, "yyyy-m-d", true, -1), "1904-1-2");
}


// One class of the format grammar per group; every expected text follows from ECMA-376 18.8.31
// and Excel's documented display rules for that class.
struct FormatCase {
  double value;
  std::string code;
  double available;
  const char* expected;
};

void ExpectShown(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases)
    EXPECT_EQ(FormatCellNumber(c.value, c.code, false, c.available), c.expected) << c.code << " " << c.value;
}

TEST(NumberFormatGrammar, ExponentsAndEngineeringForm) {
  ExpectShown({
      // "#" before the point with several integer places: the exponent is a multiple of their count.
      {987654.321, "##0.0E+0", -1, "987.7E+3"},
      {12345, "##0.0E+0", -1, "12.3E+3"},
      {0.001234, "##0.0E+0", -1, "1.2E-3"},
      {999.96, "##0.0E+0", -1, "1.0E+3"},
      {987654.321, BuiltinNumberFormat(48), -1, "987.7E+3"},
      // Integer zeros only: the mantissa has that many integer digits.
      {1234.5, "00.0E+0", -1, "12.3E+2"},
      // E- shows only a negative exponent's sign; exponent placeholders pad with zeros.
      {1200, "0.0E-0", -1, "1.2E3"},
      {0.00012, "0.0E-0", -1, "1.2E-4"},
      {0, "0.00E+00", -1, "0.00E+00"},
      {-12345.678, "0.00E+00", -1, "-1.23E+04"},
  });
}

TEST(NumberFormatGrammar, GeneralKeepsElevenCharactersAndTheMostSignificantDigits) {
  ExpectShown({
      {0.00004567891, "General", -1, "4.56789E-05"},
      {-0.00004567891, "General", -1, "-4.5679E-05"},
      {0.0000456, "General", -1, "0.0000456"},
      {123456.7891234, "General", -1, "123456.7891"},
      {1e100, "General", -1, "1E+100"},
      {12345678901.5, "General", -1, "12345678902"},
      {-5, "[Red]General", -1, "-5"},
      {5, "\"Total \"General", -1, "Total 5"},
      {-5, "General;[Red]General", -1, "5"},
  });
}

TEST(NumberFormatGrammar, LiteralsArePlacedByDigitPosition) {
  ExpectShown({
      {13912345678, "000-0000-0000", -1, "139-1234-5678"},
      {5551234, "(###) ###-####", -1, "() 555-1234"},
      {12345, "00\\-000", -1, "12-345"},
      {123, "0\" \"0\" \"0", -1, "1 2 3"},
      {1234567, "#,##0 \"元\"", -1, "1,234,567 元"},
      {5, "0,000", -1, "0,005"},
      {1234567, "#,##0,", -1, "1,235"},
      {5, "\"$\"0", -1, "$5"},
      {-5, "\"$\"0", -1, "-$5"},
      {12.5, "0.", -1, "13."},
      {12.5, ".00", -1, "12.50"},
  });
}

TEST(NumberFormatGrammar, ConditionsChooseTheSection) {
  ExpectShown({
      {1, "[<0]\"\";0%", -1, "100%"},
      {-1, "[<0]\"\";0%", -1, ""},
      {0, "[<0]\"\";0%", -1, "0%"},
      {150, "[>100]\"big\";[<=100]\"small\"", -1, "big"},
      {50, "[>100]\"big\";[<=100]\"small\"", -1, "small"},
      {150, "[>=100]0.0;0", -1, "150.0"},
      {50, "[>=100]0.0;0", -1, "50"},
      {5, "[Red][<=10]0;[Blue][>10]0.0;\"zero\"", -1, "5"},
      {50, "[Red][<=10]0;[Blue][>10]0.0;\"zero\"", -1, "50.0"},
      // Without conditions the sign decides: positive; negative (no minus of its own); zero.
      {-7, "0;(0);\"-\"", -1, "(7)"},
      {0, "0;(0);\"-\"", -1, "-"},
      {-7, "\"abc\"", -1, "-abc"},
  });
}

TEST(NumberFormatGrammar, Fractions) {
  ExpectShown({
      // Fixed denominators, also wider than the placeholders before them.
      {7.7, "# ?/10", -1, "7 7/10"},
      {7.25, "# ?\?/100", -1, "7 25/100"},
      {0.3125, "?/16", -1, "5/16"},
      // Free denominators: the closest fraction with at most as many digits.
      {0.3, "?/?", -1, "2/7"},
      {3.14159265, "# ?\?/?\?", -1, "3 14/99"},
      {3.14159265, "# ?\?\?/?\?\?", -1, "3  16/113"},
      {2.7, BuiltinNumberFormat(12), -1, "2 5/7"},
      {0.5, "?\?/?\?", -1, " 1/2 "},
      {1.5, "?/?", -1, "3/2"},
      {0.999, "# ?/?", -1, "1    "},
  });
}

TEST(NumberFormatGrammar, SpacingFillAndTextSections) {
  ExpectShown({
      {1234.5, BuiltinNumberFormat(43), -1, " 1,234.50 "},
      // The fill repeats its character over the room left: 12 digit widths less 8 of text.
      {1234.5, BuiltinNumberFormat(43), 12, "\x20        1,234.50 "},  // 1 + 8 blanks
      {1234, "0*x", 8, "1234xxxx"},
      {0, BuiltinNumberFormat(43), -1, " -   "},
      {5, "@", -1, "5"},
      {-5, "@", -1, "-5"},  // one minus sign, not one from General and one from the section
      {-5, "\"n=\"@", -1, "-n=5"},
      {5, "0;-0;0;@", -1, "5"},
  });
  NumberFormat four = ParseNumberFormat("0;-0;0;\"[\"@\"]\"");
  EXPECT_EQ(FormatCellText("abc", four, -1), "[abc]");
  EXPECT_EQ(FormatCellText("abc", ParseNumberFormat("@\" kg\""), -1), "abc kg");
  EXPECT_EQ(FormatCellText("abc", ParseNumberFormat("0.00"), -1), "abc");
  EXPECT_EQ(FormatCellText("abc", ParseNumberFormat(BuiltinNumberFormat(41)), -1), " abc ");
}

TEST(NumberFormatGrammar, ChineseNumerals) {
  ExpectShown({
      {45, "[DBNum1][$-804]General", -1, "四十五"},
      {45, "[DBNum2][$-804]General", -1, "肆拾伍"},
      {45, "[DBNum3][$-804]General", -1, "４十５"},
      {15, "[DBNum1][$-804]General", -1, "十五"},
      {15, "[DBNum2][$-804]General", -1, "壹拾伍"},
      {105, "[DBNum1][$-804]General", -1, "一百〇五"},
      {1005, "[DBNum2][$-804]General", -1, "壹仟零伍"},
      {100000, "[DBNum1][$-804]General", -1, "十万"},
      {100001, "[DBNum1][$-804]General", -1, "十万〇一"},
      {123456789, "[DBNum1][$-804]General", -1, "一亿二千三百四十五万六千七百八十九"},
      {12.5, "[DBNum1][$-804]General", -1, "十二.五"},
      {-3, "[DBNum2][$-804]General", -1, "-叁"},
      {0, "[DBNum1][$-804]General", -1, "〇"},
      {45365, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", -1, "二〇二四年三月十四日"},
      {45365, "[$-804]aaaa", -1, "星期四"},
      {45365, "yyyy\"年\"m\"月\"d\"日\" aaa", -1, "2024年3月14日 四"},
  });
}

TEST(NumberFormatGrammar, CodesBeyondExcelsLimitsAreRefused) {
  struct Case {
    std::string code;
    bool acceptable;
  } cases[] = {
      {std::string(255, '0'), true},
      {std::string(256, '0'), false},
      {std::string(255, 'x') + "年", false},  // characters, not bytes, count
      {"0;0;0;@", true},
      {"0;0;0;@;0", false},
      {"\"a;b;c;d;e\"0", true},  // quoted semicolons separate nothing
      {std::string(10000, '['), false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsAcceptableFormatCode(c.code, &why), c.acceptable) << c.code.substr(0, 40);
    EXPECT_EQ(why.empty(), c.acceptable);
  }
}

// Values no cell holds (a NaN found the sections' choice reading past a two-section format).
TEST(NumberFormatGrammar, NonFiniteValuesShowTheNumberError) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double value : {nan, inf, -inf})
    for (const char* code : {"General", "0;-0", "0;-0;0", "_ *\"-\"?_ ;;  _ A_ ", "yyyy-m-d", "# ?/?", "[<0]0;0"})
      EXPECT_EQ(FormatCellNumber(value, code, false, -1), "#NUM!") << code << " " << value;
}

TEST(NumberFormatGrammar, TheCacheParsesEachCodeOnce) {
  NumberFormatCache cache;
  const NumberFormat& a = cache.get("0.00");
  const NumberFormat& b = cache.get("0.00");
  cache.get("#,##0");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(FormatCellNumber(3.14159, a, false, -1), "3.14");
}

}  // namespace
