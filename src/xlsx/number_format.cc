#include "xlsx/number_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- shared pieces

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Splits a format code into its sections at ";" outside quotes, brackets and escapes.
std::vector<std::string> SplitSections(std::string_view code) {
  std::vector<std::string> out(1);
  bool quoted = false;
  int bracket = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      out.back() += c;
      if (c == '"') quoted = false;
    } else if (c == '\\' && i + 1 < code.size()) {
      out.back() += c;
      out.back() += code[++i];
    } else if (c == '"') {
      quoted = true;
      out.back() += c;
    } else if (c == '[') {
      ++bracket;
      out.back() += c;
    } else if (c == ']') {
      if (bracket) --bracket;
      out.back() += c;
    } else if (c == ';' && !bracket) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// One lexical piece of a section.
struct Token {
  enum Kind { kLiteral, kDigit, kPoint, kComma, kPercent, kExponent, kDate, kAmPm, kElapsed, kText } kind;
  std::string text;  // literal text, placeholder char, date code ("yyyy", "m", "mm"...)
};

// Length in bytes of the UTF-8 character starting at s[i].
size_t Utf8Len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return i + n <= s.size() ? n : 1;
}

std::vector<Token> Tokenize(std::string_view s, bool* is_date) {
  std::vector<Token> tokens;
  *is_date = false;
  auto literal = [&](std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == Token::kLiteral) tokens.back().text += text;
    else tokens.push_back({Token::kLiteral, std::string(text)});
  };
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      literal(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\' && i + 1 < s.size()) {
      size_t n = Utf8Len(s, i + 1);
      literal(s.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '[') {
      size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string_view inner = s.substr(i + 1, end - i - 1);
      std::string lower;
      for (char ch : inner) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (!lower.empty() && (lower[0] == 'h' || lower[0] == 'm' || lower[0] == 's') &&
          lower.find_first_not_of(lower[0]) == std::string::npos) {
        tokens.push_back({Token::kElapsed, lower});
        *is_date = true;
      } else if (!inner.empty() && inner[0] == '$') {
        // [$¥-804]: a currency symbol with a locale; the symbol is shown.
        size_t dash = inner.find('-');
        literal(inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
      }
      // Colours ([Red]) and conditions ([>100]) show nothing.
      i = end + 1;
    } else if (c == '_' && i + 1 < s.size()) {
      literal(" ");  // room of the width of the next character
      i += 1 + Utf8Len(s, i + 1);
    } else if (c == '*' && i + 1 < s.size()) {
      i += 1 + Utf8Len(s, i + 1);  // fill to the cell width: nothing in the text
    } else if (c == '0' || c == '#' || c == '?') {
      tokens.push_back({Token::kDigit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      tokens.push_back({Token::kPoint, "."});
      ++i;
    } else if (c == ',') {
      tokens.push_back({Token::kComma, ","});
      ++i;
    } else if (c == '%') {
      tokens.push_back({Token::kPercent, "%"});
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      tokens.push_back({Token::kExponent, std::string(1, s[i + 1])});
      i += 2;
    } else if (c == '@') {
      tokens.push_back({Token::kText, "@"});
      ++i;
    } else if (EqualsNoCase(s.substr(i, 5), "AM/PM")) {
      tokens.push_back({Token::kAmPm, "AM/PM"});
      *is_date = true;
      i += 5;
    } else if (EqualsNoCase(s.substr(i, 3), "A/P")) {
      tokens.push_back({Token::kAmPm, "A/P"});
      *is_date = true;
      i += 3;
    } else if (s.substr(i, std::strlen("上午/下午")) == "上午/下午") {
      tokens.push_back({Token::kAmPm, "上午/下午"});
      *is_date = true;
      i += std::strlen("上午/下午");
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'e' || lc == 'a') {
      size_t j = i;
      while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lc) ++j;
      if (lc == 'a' && j - i < 3) {  // "a" alone is a literal letter; aaa/aaaa is the Chinese weekday
        literal(s.substr(i, j - i));
      } else {
        tokens.push_back({Token::kDate, std::string(j - i, lc)});
        *is_date = true;
      }
      i = j;
    } else {
      size_t n = Utf8Len(s, i);
      literal(s.substr(i, n));
      i += n;
    }
  }
  return tokens;
}

// ---------------------------------------------------------------- decimal rounding

// A non-negative number as Excel rounds it for display: first cut to 15 significant digits (a
// double carries no more that Excel shows or keeps), then rounded half away from zero at the place
// the format asks for. Rounding the decimal digits, not the binary value, is what makes 43.625 show
// as 43.63 and 1.005 as 1.01 where printf's rounding of the binary value gives 43.62 and 1.00.
struct Decimal {
  std::string digits;  // significant digits, no leading zero ("" for zero)
  int point = 0;       // value = 0.digits x 10^point
};

Decimal ToDecimal(double magnitude) {
  Decimal d;
  if (!(magnitude > 0) || !std::isfinite(magnitude)) return d;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", magnitude);  // d.dddddddddddddde+XX: 15 digits
  const char* e = std::strchr(buf, 'e');
  d.digits += buf[0];
  d.digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
  d.point = std::atoi(e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `keep` leading digits (none when keep <= 0), rounding half away from zero; a carry out of
// the first digit adds a digit in front and moves the point.
Decimal RoundDigits(Decimal d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return d;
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
  } else if (keep == 0 && d.digits.empty()) {
    d.point = 0;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
  return d;
}

// "int.frac" with exactly `decimals` places ("int" alone for none) of a non-negative magnitude.
std::string FixedDigits(Decimal d, int decimals) {
  int keep = d.point + decimals;
  if (keep < 0) {
    d = Decimal{};
  } else {
    // Half of the last place rounds up even when it is the first significant digit ("0.5" -> "1").
    d = RoundDigits(d, keep);
  }
  std::string int_part, frac_part;
  for (int i = 0; i < d.point; ++i) int_part += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  if (int_part.empty()) int_part = "0";
  for (int i = 0; i < decimals; ++i) {
    int at = d.point + i;
    frac_part += at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[at] : '0';
  }
  return decimals > 0 ? int_part + "." + frac_part : int_part;
}

// printf's "%.*f" with Excel's rounding; "-" only when something non-zero is left.
std::string Fixed(double value, int decimals) {
  std::string s = FixedDigits(ToDecimal(std::fabs(value)), decimals);
  bool zero = s.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + s : s;
}

// Mantissa "d.ddd" with `decimals` places and the power of ten of a non-negative magnitude, with
// Excel's rounding (9.995 to two places gives 1.00 and one power more).
std::pair<std::string, int> Scientific(double magnitude, int decimals) {
  Decimal d = ToDecimal(magnitude);
  if (d.digits.empty()) return {FixedDigits(d, decimals), 0};
  d = RoundDigits(d, 1 + decimals);
  int exp = d.point - 1;
  d.point = 1;
  return {FixedDigits(d, decimals), exp};
}

// ---------------------------------------------------------------- General

std::string TrimZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Exponent(double value, int decimals) {
  auto [mantissa, exp] = Scientific(std::fabs(value), decimals);
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return (value < 0 ? "-" : "") + TrimZeros(mantissa) + buf;
}

// General shows at most 11 characters (the point and sign included) and, where the column is
// narrower, as many as fit: decimals are rounded away first, then the exponent form takes over, and
// "#" fills a cell too narrow even for that.
std::string FormatGeneral(double value, double available) {
  double room = available < 0 ? 11 : std::min(11.0, available);
  if (value == 0) return "0";
  double magnitude = std::fabs(value);
  // Whole numbers are the common case: their digits as they are, when they fit.
  if (magnitude < 1e11 && value == std::trunc(value)) {
    std::string s = std::to_string(static_cast<long long>(value));
    if (ShownTextWidth(s) <= room) return s;
  }
  bool small = magnitude < 1e-9, large = magnitude >= 1e11;
  if (!small && !large) {
    for (int decimals = 10; decimals >= 0; --decimals) {
      std::string s = TrimZeros(Fixed(value, decimals));
      if (s == "-0") s = "0";
      // Digits after the first significant one beyond 15 are noise in a double.
      if (ShownTextWidth(s) <= room && s.size() <= 11) {
        if (s != "0" || magnitude < 0.5e-10) return s;
        break;  // the value vanished into zero: use the exponent form
      }
    }
  }
  for (int decimals = 5; decimals >= 0; --decimals) {
    std::string s = Exponent(value, decimals);
    if (ShownTextWidth(s) <= room) return s;
  }
  return std::string(static_cast<size_t>(std::max(0.0, std::floor(room))), '#');
}

// ---------------------------------------------------------------- numbers

std::string GroupThousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int left = n - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string FormatNumberSection(double value, const std::vector<Token>& tokens) {
  // Layout: prefix literals, integer placeholders, point, decimal placeholders, exponent, suffix.
  int first_digit = -1, last_digit = -1;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i)
    if (tokens[i].kind == Token::kDigit) {
      if (first_digit < 0) first_digit = i;
      last_digit = i;
    }
  std::string prefix, suffix;
  int int_zeros = 0, decimals = 0, exp_digits = 0;
  std::string decimal_pattern;
  bool point = false, thousands = false, exponent = false;
  char exp_sign = '+';
  int percents = 0, scaling = 0;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case Token::kLiteral:
      case Token::kText:
      case Token::kAmPm:
      case Token::kDate:
      case Token::kElapsed:
        if (first_digit < 0 || i < first_digit) prefix += t.text == "@" ? "" : t.text;
        else if (i > last_digit) suffix += t.text == "@" ? "" : t.text;
        break;
      case Token::kPercent:
        ++percents;
        if (first_digit < 0 || i < first_digit) prefix += "%";
        else suffix += "%";
        break;
      case Token::kDigit:
        if (exponent) ++exp_digits;
        else if (point) {
          ++decimals;
          decimal_pattern += t.text;
        } else if (t.text == "0") {
          ++int_zeros;
        }
        break;
      case Token::kPoint:
        if (!exponent && i <= last_digit) point = true;
        else suffix += ".";
        break;
      case Token::kComma:
        if (i > first_digit && i < last_digit && !point) thousands = true;
        else if (i > last_digit || (point && i > first_digit)) ++scaling;  // 0.0, shows thousands
        else prefix += ",";
        break;
      case Token::kExponent:
        exponent = true;
        exp_sign = t.text[0];
        break;
    }
  }
  // Percent signs and scaling commas move the decimal point of the 15-digit value, exactly.
  bool negative = value < 0;
  Decimal d = ToDecimal(std::fabs(value));
  if (!d.digits.empty()) d.point += 2 * percents - 3 * scaling;
  std::string body;
  if (exponent) {
    int exp = 0;
    std::string mantissa = FixedDigits(Decimal{}, decimals);
    if (!d.digits.empty()) {
      d = RoundDigits(d, 1 + decimals);
      exp = d.point - 1;
      d.point = 1;
      mantissa = FixedDigits(d, decimals);
    }
    body = mantissa;
    char buf[32];
    std::snprintf(buf, sizeof buf, "E%s%0*d", exp < 0 ? "-" : (exp_sign == '+' ? "+" : ""), std::clamp(exp_digits, 1, 9),
                  std::abs(exp));
    body += buf;
    if (mantissa.find_first_not_of("0.") == std::string::npos) negative = false;
  } else {
    std::string s = FixedDigits(d, decimals);
    size_t dot = s.find('.');
    std::string int_part = s.substr(0, dot);
    std::string frac_part = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (s.find_first_not_of("0.") == std::string::npos) negative = false;  // -0.001 shown as 0.00
    if (int_part == "0" && int_zeros == 0) int_part.clear();
    while (static_cast<int>(int_part.size()) < int_zeros) int_part.insert(int_part.begin(), '0');
    if (thousands) int_part = GroupThousands(int_part);
    // Optional decimal places (# and ?) drop their trailing zeros; ? keeps the room as a blank.
    for (int i = static_cast<int>(frac_part.size()) - 1; i >= 0 && frac_part[i] == '0'; --i) {
      if (decimal_pattern[i] == '#') frac_part.erase(i, 1);
      else if (decimal_pattern[i] == '?') frac_part[i] = ' ';
      else break;
    }
    body = int_part;
    if (point) body += "." + frac_part;
  }
  return (negative ? "-" : "") + prefix + body + suffix;
}

// ---------------------------------------------------------------- fractions

// A fraction section such as "# ?/?", "?/8" or "# ??/100": an optional whole part, then numerator
// placeholders, "/", and denominator placeholders or a fixed denominator. Returns false when the
// section is no fraction.
bool FormatFractionSection(double value, const std::vector<Token>& tokens, std::string* out) {
  int slash = -1;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::kPoint || t.kind == Token::kExponent) return false;
    if (t.kind == Token::kLiteral && t.text[0] == '/' && slash < 0) slash = i;
  }
  if (slash <= 0 || tokens[slash - 1].kind != Token::kDigit) return false;
  // Numerator: the placeholders right before "/"; whole part: placeholders before those, apart.
  int num_first = slash - 1;
  while (num_first > 0 && tokens[num_first - 1].kind == Token::kDigit) --num_first;
  std::string num_pattern, den_pattern, whole_pattern, prefix, separator, suffix;
  for (int i = num_first; i < slash; ++i) num_pattern += tokens[i].text;
  int whole_last = num_first - 1;
  while (whole_last >= 0 && tokens[whole_last].kind != Token::kDigit) --whole_last;
  for (int i = 0; i < num_first; ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::kDigit) whole_pattern += t.text;
    else if (t.kind == Token::kLiteral && i > whole_last && whole_last >= 0) separator += t.text;
    else if (t.kind == Token::kLiteral || t.kind == Token::kPercent) prefix += t.text;
  }
  long long fixed_den = 0;
  size_t k = slash + 1;
  // A fixed denominator is written as digits right after the "/" (one literal with it: "/8").
  std::string after = tokens[slash].text.substr(1);
  if (!after.empty()) {
    size_t digits = after.find_first_not_of("0123456789");
    fixed_den = std::atoll(after.substr(0, std::min<size_t>(digits, 9)).c_str());
    suffix = digits == std::string::npos ? "" : after.substr(digits);
  } else {
    for (; k < tokens.size() && tokens[k].kind == Token::kDigit; ++k) den_pattern += tokens[k].text;
  }
  for (; k < tokens.size(); ++k)
    if (tokens[k].kind == Token::kLiteral) suffix += tokens[k].text;
  if (fixed_den <= 0 && den_pattern.empty()) return false;

  bool negative = value < 0;
  double v = std::fabs(value);
  long long whole = 0;
  double frac = v;
  if (!whole_pattern.empty()) {
    whole = static_cast<long long>(std::floor(v));
    frac = v - static_cast<double>(whole);
  }
  long long num = 0, den = 1;
  if (fixed_den > 0) {
    den = fixed_den;
    num = std::atoll(Fixed(frac * static_cast<double>(den), 0).c_str());  // half away from zero
  } else {
    // The closest fraction whose denominator has at most as many digits as the placeholders; the
    // smallest denominator on a tie.
    long long max_den = 1;
    for (size_t i = 0; i < den_pattern.size() && i < 4; ++i) max_den *= 10;
    double best = 2;
    for (long long d = 1; d < max_den; ++d) {
      long long n = std::atoll(Fixed(frac * static_cast<double>(d), 0).c_str());
      double error = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
      if (error < best - 1e-12) best = error, num = n, den = d;
    }
  }
  if (!whole_pattern.empty() && num == den) ++whole, num = 0;
  auto pad = [](std::string digits, const std::string& pattern, bool left) {
    // "?" keeps its room as a blank, "0" as a zero, "#" takes no room.
    for (size_t i = digits.size(); i < pattern.size(); ++i) {
      char p = pattern[pattern.size() - 1 - i];
      if (p == '#') continue;
      char fill = p == '0' ? '0' : ' ';
      if (left) digits.insert(digits.begin(), fill);
      else digits += fill;
    }
    return digits;
  };
  std::string body;
  if (!whole_pattern.empty() && (whole != 0 || num == 0)) body = pad(std::to_string(whole), whole_pattern, true) + separator;
  else if (!whole_pattern.empty()) body = pad("", whole_pattern, true) + std::string(separator.size(), ' ');
  if (num == 0 && !whole_pattern.empty()) {
    // No fraction left: its room stays blank.
    body += std::string(num_pattern.size() + 1 + (fixed_den > 0 ? std::to_string(fixed_den).size() : den_pattern.size()), ' ');
  } else {
    std::string den_text = fixed_den > 0 ? std::to_string(den) : pad(std::to_string(den), den_pattern, false);
    body += pad(std::to_string(num), num_pattern, true) + "/" + den_text;
  }
  if (negative && (whole != 0 || num != 0)) body = "-" + body;
  *out = prefix + body + suffix;
  return true;
}

// ---------------------------------------------------------------- dates

struct DateParts {
  int year, month, day, weekday, hour, minute, second;
  long long elapsed_units;  // the whole serial in units of the shown fraction of a second
  long long fraction;       // the fraction of a second, in those units
  int fraction_digits;
};

// Rounds a non-negative count to a whole number the way the display rounds (15 digits, half up).
long long RoundWhole(double x) { return std::atoll(FixedDigits(ToDecimal(x), 0).c_str()); }

// Serial numbers count days from 1900-01-01 = 1, including Excel's fictitious 1900-02-29 (60), and
// serial 0 is shown as 1900-01-00; with the 1904 system, 0 is 1904-01-01. The time is rounded once,
// to the fraction of a second the format shows (none, or tenths to thousandths), so 23:59:59.6
// shown without tenths becomes the next day at 0:00:00.
DateParts SplitSerial(double serial, bool date1904, int fraction_digits) {
  DateParts p{};
  long long per_second = 1;
  for (int i = 0; i < fraction_digits; ++i) per_second *= 10;
  p.fraction_digits = fraction_digits;
  p.elapsed_units = RoundWhole(serial * 86400.0 * static_cast<double>(per_second));
  long long total_seconds = p.elapsed_units / per_second;
  p.fraction = p.elapsed_units % per_second;
  long long days = total_seconds / 86400;
  long long secs = total_seconds % 86400;
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  if (!date1904) {
    // Excel's 1900 calendar has its own weekdays before March 1900: serial 1 is a Sunday.
    p.weekday = static_cast<int>((days + 6) % 7);
    if (days == 0) {
      p.year = 1900, p.month = 1, p.day = 0;
      return p;
    }
    if (days == 60) {
      p.year = 1900, p.month = 2, p.day = 29;
      return p;
    }
    if (days < 60) days += 1;  // before the fictitious day the count is one short
  } else {
    days += 1462;
  }
  // Days since 1899-12-30 to a civil date (Howard Hinnant's algorithm on days since 1970-01-01).
  long long z = days - 25569 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.year = static_cast<int>(yoe + era * 400 + (p.month <= 2));
  if (date1904) p.weekday = static_cast<int>(((days - 25569) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return p;
}

std::string FormatDateSection(double value, std::vector<Token> tokens, bool date1904) {
  // Month and weekday names (mmm, mmmm, ddd, dddd) are the English ones; what a Chinese Excel shows
  // for them could not be confirmed. aaa/aaaa give the Chinese weekday (四, 星期四).
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kChineseDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  // Fractions of a second: the "0"s after a point that follows the seconds ("ss.00"), at most three.
  int fraction_digits = 0;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != Token::kPoint) continue;
    bool after_seconds = i > 0 && (tokens[i - 1].kind == Token::kDate || tokens[i - 1].kind == Token::kElapsed) &&
                         tokens[i - 1].text[0] == 's';
    for (size_t j = i + 1; after_seconds && j < tokens.size() && tokens[j].kind == Token::kDigit && tokens[j].text == "0"; ++j)
      fraction_digits = std::min(3, fraction_digits + 1);
    break;
  }
  DateParts p = SplitSerial(value, date1904, fraction_digits);
  // "m" means minutes right after an hour or right before a second; otherwise month.
  int last_time = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == Token::kDate && t.text[0] == 'm' && t.text.size() <= 2) {
      bool after_hour = last_time >= 0 && tokens[last_time].text[0] == 'h';
      bool before_second = false;
      for (size_t j = i + 1; j < tokens.size(); ++j) {
        if (tokens[j].kind != Token::kDate && tokens[j].kind != Token::kElapsed) continue;
        before_second = tokens[j].text[0] == 's';
        break;
      }
      if (after_hour || before_second) t.text = t.text.size() == 1 ? "M" : "MM";  // minutes
    }
    if ((t.kind == Token::kDate || t.kind == Token::kElapsed) && (t.text[0] == 'h' || t.text[0] == 's'))
      last_time = static_cast<int>(i);
    else if (t.kind == Token::kDate && t.text[0] != 'M') last_time = -1;
  }
  bool twelve_hour = false;
  for (const Token& t : tokens) twelve_hour |= t.kind == Token::kAmPm;
  std::string out;
  char buf[32];
  int fraction_shown = 0;
  for (const Token& t : tokens) {
    const std::string& c = t.text;
    switch (t.kind) {
      case Token::kLiteral: out += c; break;
      case Token::kAmPm:
        if (c == "AM/PM") out += p.hour < 12 ? "AM" : "PM";
        else if (c == "A/P") out += p.hour < 12 ? "A" : "P";
        else out += p.hour < 12 ? "上午" : "下午";
        break;
      case Token::kElapsed: {
        long long secs = p.elapsed_units;
        for (int k = 0; k < p.fraction_digits; ++k) secs /= 10;
        long long n = c[0] == 'h' ? secs / 3600 : c[0] == 'm' ? secs / 60 : secs;
        std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(c.size()), n);
        out += buf;
        break;
      }
      case Token::kDate:
        if (c[0] == 'y' || c[0] == 'e') {
          if (c[0] == 'y' && c.size() <= 2) std::snprintf(buf, sizeof buf, "%02d", p.year % 100);
          else std::snprintf(buf, sizeof buf, "%d", p.year);
          out += buf;
        } else if (c[0] == 'm') {
          if (c.size() == 1) out += std::to_string(p.month);
          else if (c.size() == 2) std::snprintf(buf, sizeof buf, "%02d", p.month), out += buf;
          else if (c.size() == 3) out += std::string(kMonths[p.month - 1], 3);
          else if (c.size() == 4) out += kMonths[p.month - 1];
          else out += kMonths[p.month - 1][0];
        } else if (c[0] == 'M') {
          std::snprintf(buf, sizeof buf, c.size() == 1 ? "%d" : "%02d", p.minute);
          out += buf;
        } else if (c[0] == 'd') {
          if (c.size() == 1) out += std::to_string(p.day);
          else if (c.size() == 2) std::snprintf(buf, sizeof buf, "%02d", p.day), out += buf;
          else if (c.size() == 3) out += std::string(kDays[p.weekday], 3);
          else out += kDays[p.weekday];
        } else if (c[0] == 'a') {
          out += c.size() == 3 ? std::string(kChineseDays[p.weekday]) : std::string("星期") + kChineseDays[p.weekday];
        } else if (c[0] == 'h') {
          int h = p.hour;
          if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
          std::snprintf(buf, sizeof buf, c.size() == 1 ? "%d" : "%02d", h);
          out += buf;
        } else if (c[0] == 's') {
          std::snprintf(buf, sizeof buf, c.size() == 1 ? "%d" : "%02d", p.second);
          out += buf;
        }
        break;
      case Token::kDigit:
        // The shown fraction of a second, digit by digit; other digit signs stand for themselves.
        if (fraction_shown < p.fraction_digits) {
          std::string digits = std::to_string(p.fraction);
          if (static_cast<int>(digits.size()) < p.fraction_digits) digits.insert(0, p.fraction_digits - digits.size(), '0');
          out += digits[fraction_shown++];
        } else {
          out += c;
        }
        break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

std::string BuiltinNumberFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0;(#,##0)";
    case 38: return "#,##0;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return "_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43: return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
    case 44: return "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

double ShownTextWidth(std::string_view s) {
  double width = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8Len(s, i);
    char c = s[i];
    if (n > 1) width += 2;
    else if (std::strchr(".,:;'! ", c)) width += 0.5;
    else if (c == '-') width += 0.6;
    else width += 1;
    i += n;
  }
  return width;
}

std::string FormatCellNumber(double value, std::string_view code, bool date1904, double available) {
  if (code.empty() || EqualsNoCase(code, "General")) return FormatGeneral(value, available);
  std::vector<std::string> sections = SplitSections(code);
  std::string section = sections[0];
  bool explicit_sign = false;  // the section chosen for a negative value shows its own sign
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    explicit_sign = true;
  } else if (value == 0 && sections.size() >= 3) {
    section = sections[2];
  }
  if (EqualsNoCase(section, "General")) return FormatGeneral(explicit_sign ? -value : value, available);
  bool is_date = false;
  std::vector<Token> tokens = Tokenize(section, &is_date);
  std::string text;
  if (is_date) {
    // Dates exist from serial 0 to 9999-12-31 (2958465); Excel fills the cell with # outside.
    if (value < 0 || value >= 2958466) return std::string(static_cast<size_t>(std::clamp(available, 1.0, 255.0)), '#');
    text = FormatDateSection(value, tokens, date1904);
  } else {
    bool has_digits = false;
    for (const Token& t : tokens) has_digits |= t.kind == Token::kDigit;
    if (!has_digits) {
      // A section without digit placeholders shows its literals, and the number in General form
      // where it has the text placeholder "@".
      for (const Token& t : tokens) {
        if (t.kind == Token::kLiteral) text += t.text;
        else if (t.kind == Token::kText) text += FormatGeneral(explicit_sign ? -value : value, -1);
      }
      if (value < 0 && !explicit_sign && sections.size() < 2) text = "-" + text;
    } else {
      double shown = explicit_sign ? -value : value;
      if (!FormatFractionSection(shown, tokens, &text)) text = FormatNumberSection(shown, tokens);
    }
  }
  if (available >= 0 && ShownTextWidth(text) > available)
    return std::string(static_cast<size_t>(std::max(1.0, std::floor(available))), '#');
  return text;
}
