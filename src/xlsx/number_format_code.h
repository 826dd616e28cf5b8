// A number format code (ECMA-376 Part 1, 18.8.31 numFmts) parsed into its sections, once per
// distinct code: each section's condition, colour, locale and numeral tags, and its tokens, with
// what the renderer needs of their layout worked out here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Excel keeps format codes of at most 255 characters ([MS-XLS] 2.4.126 Format, stFormat) in at
// most four sections (ECMA-376 18.8.31).
inline constexpr std::size_t kMaxFormatCodeChars = 255;
inline constexpr std::size_t kMaxFormatSections = 4;

// Where a section's renderer leaves the room of a "*" fill, for the fill to take what is left.
inline constexpr char kFillMark = '\x01';

struct FormatToken {
  enum Kind : unsigned char {
    kLiteral,    // text shown as it is
    kDigit,      // 0 # ? (text holds the character)
    kPoint,      // the decimal point
    kComma,      // thousands separator, or scaling by 1000 after the last digit
    kPercent,    // % (multiplies by 100)
    kExponent,   // E+ or E- (text holds both characters as written)
    kSlash,      // the fraction bar
    kDenominator,  // a fixed denominator written as a number ("/16")
    kDate,       // y m d h s e aaa/aaaa, lower case; "M"/"MM" once resolved to minutes
    kElapsed,    // [h] [mm] [ss]
    kAmPm,       // AM/PM, A/P, 上午/下午
    kText,       // @, the text of the cell
    kGeneral,    // General inside a section
    kSpace,      // _x: room of the width of x
    kFill,       // *x: x repeated to fill the cell
  };
  Kind kind;
  std::string text;
};

struct FormatCondition {
  enum Op : unsigned char { kNone, kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual };
  Op op = kNone;
  double operand = 0;
  bool holds(double value) const;
};

struct FormatSection {
  enum Kind : unsigned char { kGeneralSection, kNumberSection, kFractionSection, kDateSection, kTextSection, kLiteralSection };
  Kind kind = kLiteralSection;
  FormatCondition condition;
  std::string color;  // [Red], [Color12]: kept, not shown
  int locale = -1;    // the LCID of [$-804] (0x804), -1 when none
  int numerals = 0;   // 1, 2 or 3 for [DBNum1..3]
  bool has_text = false;  // holds @
  std::vector<FormatToken> tokens;
};

struct NumberFormat {
  std::vector<FormatSection> sections;  // at least one
};

// Length in bytes of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t Utf8CharLength(std::string_view s, size_t i);

// Whether Excel would keep `code` (length and section count); `why` says what is wrong.
bool IsAcceptableFormatCode(std::string_view code, std::string* why);

// Parses a code; any code parses (an unacceptable one should be refused before).
NumberFormat ParseNumberFormat(std::string_view code);
