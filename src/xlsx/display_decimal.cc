/*
 * ToDisplayDecimal turns a double into 15 significant decimal digits with a point position.
 * RoundDigits rounds that digit string, and FixedDigits lays it out as fixed-point text. FixedText
 * adds the sign, and RoundWhole converts the result to an integer.
 */
#include "xlsx/display_decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DisplayDecimal ToDisplayDecimal(double magnitude) {
  DisplayDecimal d;
  magnitude = std::fabs(magnitude);
  // The negated compare also catches NaN.
  if (!(magnitude > 0) || !std::isfinite(magnitude)) return d;
  char buf[40];
  // 43.625 prints as "4.36250000000000e+01", which gives digits "43625" and point 2 once the
  // trailing zeros are dropped.
  std::snprintf(buf, sizeof buf, "%.14e", magnitude);  // d.dddddddddddddde+XX: 15 digits
  const char* e = std::strchr(buf, 'e');
  d.digits += buf[0];
  d.digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
  d.point = std::atoi(e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

DisplayDecimal RoundDigits(DisplayDecimal d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return d;
  // keep == 0 still rounds on the first digit: digits "5" at point 0 becomes "1" at point 1.
  bool up = keep >= 0 && d.digits[keep] >= '5';
  d.digits.resize(std::max(keep, 0));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Zero is always stored with point 0.
  if (d.digits.empty()) d.point = 0;
  return d;
}

std::string FixedDigits(DisplayDecimal d, int decimals) {
  int keep = d.point + decimals;
  // Half of the last place rounds up even when it is the first significant digit ("0.5" -> "1").
  d = keep < 0 ? DisplayDecimal{} : RoundDigits(d, keep);
  std::string out;
  // The integer part is padded with zeros: digits "12" at point 4 give "1200".
  for (int i = 0; i < d.point; ++i) out += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  if (out.empty()) out = "0";
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) {
      int at = d.point + i;
      // A negative position gives zeros after the point: "5" at point -1 with 3 decimals gives
      // "0.050".
      out += at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[at] : '0';
    }
  }
  return out;
}

std::string FixedText(double value, int decimals) {
  std::string s = FixedDigits(ToDisplayDecimal(value), decimals);
  // -0.001 with 2 decimals gives "0.00", not "-0.00".
  bool zero = s.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + s : s;
}

long long RoundWhole(double x) {
  if (!(x > 0)) return 0;
  // Values at or above 9e18, infinity included, give 9e18.
  if (!(x < 9e18)) return x > 0 ? 9'000'000'000'000'000'000LL : 0;
  return std::atoll(FixedDigits(ToDisplayDecimal(x), 0).c_str());
}
