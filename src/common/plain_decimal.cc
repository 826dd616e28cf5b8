/*
 * Reads numbers in the two plain spellings most files hold, declining anything else so that the
 * caller can use a general parser. Decimals gather their digits into one integer and divide once
 * by an exact power of ten; ints are built in a wider type and then range-checked.
 */
#include "common/plain_decimal.h"

#include <cstdint>
#include <limits>

bool ParsePlainDecimal(std::string_view text, double* value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  int count = 0, fraction = -1;  // digits after the point; -1 while there is no point
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Fifteen digits stay below 2^53, so the integer and its conversion to double are exact.
      // This also keeps `fraction` at 15 or less, within `kPowersOfTen`.
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  // An empty text or a lone "." has no digit.
  if (count == 0) return false;
  *value = static_cast<double>(digits) / kPowersOfTen[fraction < 0 ? 0 : fraction];
  return true;
}

std::optional<int> ParsePlainInt(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view magnitude = negative ? text.substr(1) : text;
  // With ten digits at most, a long long cannot overflow. "2147483648" passes this check and is
  // refused by the range check below.
  if (magnitude.empty() || magnitude.size() > 10) return std::nullopt;
  if (magnitude[0] == '0' && (magnitude.size() > 1 || negative)) return std::nullopt;
  long long value = 0;
  for (char ch : magnitude) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  // The sign is applied after the digits, so "-2147483648" builds 2147483648 and ends as INT_MIN.
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}
