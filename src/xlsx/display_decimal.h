// Numbers as Excel rounds them for display: cut to 15 significant digits (a double carries no more
// that Excel shows or keeps), then rounded half away from zero on the decimal digits. Rounding the
// decimal digits, not the binary value, is what makes 43.625 show as 43.63 and 1.005 as 1.01 where
// printf's rounding of the binary value gives 43.62 and 1.00.
#pragma once

#include <string>
#include <utility>

// A non-negative decimal: value = 0.digits x 10^point.
struct DisplayDecimal {
  std::string digits;  // significant digits, no leading or trailing zero ("" for zero)
  int point = 0;
};

// The 15-digit decimal of |magnitude| (zero for zero, infinities and NaN).
DisplayDecimal ToDisplayDecimal(double magnitude);

// Keeps `keep` leading digits (none when keep <= 0), rounding half away from zero; a carry out of
// the first digit adds a digit in front and moves the point.
DisplayDecimal RoundDigits(DisplayDecimal d, int keep);

// "int.frac" with exactly `decimals` places ("int" alone for none), rounded at the last place.
std::string FixedDigits(DisplayDecimal d, int decimals);

// printf's "%.*f" with Excel's rounding; "-" only when something non-zero is left.
std::string FixedText(double value, int decimals);

// Rounds a non-negative number to a whole number the way the display rounds.
long long RoundWhole(double x);
