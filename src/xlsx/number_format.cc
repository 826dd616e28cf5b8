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

// ---------------------------------------------------------------- General

std::string TrimZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Exponent(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", decimals, value);
  std::string s = buf;
  size_t e = s.find('E');
  std::string mantissa = TrimZeros(s.substr(0, e));
  int exp = std::atoi(s.c_str() + e + 1);
  std::snprintf(buf, sizeof buf, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return mantissa + buf;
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
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
      std::string s = TrimZeros(buf);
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
  for (int i = 0; i < percents; ++i) value *= 100;
  for (int i = 0; i < scaling; ++i) value /= 1000;
  bool negative = value < 0;
  value = std::fabs(value);
  std::string body;
  if (exponent) {
    int exp = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(value)));
    double mantissa = value == 0 ? 0 : value / std::pow(10.0, exp);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, mantissa);
    if (std::atof(buf) >= 10) {
      ++exp;
      std::snprintf(buf, sizeof buf, "%.*f", decimals, mantissa / 10);
    }
    body = buf;
    std::snprintf(buf, sizeof buf, "E%s%0*d", exp < 0 ? "-" : (exp_sign == '+' ? "+" : ""), std::clamp(exp_digits, 1, 9),
                  std::abs(exp));
    body += buf;
  } else {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    size_t dot = s.find('.');
    std::string int_part = s.substr(0, dot);
    std::string frac_part = dot == std::string::npos ? "" : s.substr(dot + 1);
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
    if (negative && std::strtod(buf, nullptr) == 0) negative = false;  // -0.001 shown as 0.00
  }
  return (negative ? "-" : "") + prefix + body + suffix;
}

// ---------------------------------------------------------------- dates

struct DateParts {
  int year, month, day, weekday, hour, minute, second;
  double elapsed_days;
};

// Serial numbers count days from 1900-01-01 = 1, including Excel's fictitious 1900-02-29 (60); with
// the 1904 system, 0 is 1904-01-01.
DateParts SplitSerial(double serial, bool date1904) {
  DateParts p{};
  p.elapsed_days = serial;
  long long total_seconds = std::llround(serial * 86400.0);
  long long days = total_seconds / 86400;
  long long secs = total_seconds % 86400;
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  if (date1904) days += 1462;
  if (!date1904 && days == 60) {
    p.year = 1900, p.month = 2, p.day = 29, p.weekday = 3;
    return p;
  }
  if (!date1904 && days < 60) days += 1;  // before the fictitious day the count is one short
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
  p.weekday = static_cast<int>(((days - 25569) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return p;
}

std::string FormatDateSection(double value, std::vector<Token> tokens, bool date1904) {
  // Month and weekday names (mmm, mmmm, ddd, dddd) are the English ones; what a Chinese Excel shows
  // for them could not be confirmed. aaa/aaaa give the Chinese weekday (四, 星期四).
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kChineseDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  DateParts p = SplitSerial(value, date1904);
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
        long long secs = std::llround(p.elapsed_days * 86400.0);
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
      default: out += c; break;  // digits and points in a date format: .0 tenths are not shown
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
      text = FormatNumberSection(explicit_sign ? -value : value, tokens);
    }
  }
  if (available >= 0 && ShownTextWidth(text) > available)
    return std::string(static_cast<size_t>(std::max(1.0, std::floor(available))), '#');
  return text;
}
