// Renders a value through a parsed number format: the section the value falls in, then its tokens.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "xlsx/chinese_numerals.h"
#include "xlsx/display_decimal.h"
#include "xlsx/number_format.h"
#include "xlsx/number_format_dates.h"

namespace {

// ---------------------------------------------------------------- General

std::string TrimZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Digits from the first to the last non-zero one ("0.000045679" has 5, "1.2E+05" has 2).
int SignificantDigits(std::string_view s) {
  size_t end = s.find_first_of("Ee");
  if (end != std::string_view::npos) s = s.substr(0, end);
  size_t first = s.find_first_of("123456789"), last = s.find_last_of("123456789");
  if (first == std::string_view::npos) return 0;
  int n = 0;
  for (size_t i = first; i <= last; ++i) n += s[i] >= '0' && s[i] <= '9';
  return n;
}

// d.dddddE+XX: at least two exponent digits, trailing decimal zeros dropped.
std::string ExponentForm(double value, int decimals) {
  DisplayDecimal d = RoundDigits(ToDisplayDecimal(value), 1 + decimals);
  int exp = d.digits.empty() ? 0 : d.point - 1;
  d.point = d.digits.empty() ? 0 : 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return (value < 0 ? "-" : "") + TrimZeros(FixedDigits(d, decimals)) + buf;
}

// General in a standard cell shows at most 11 characters (point and sign included) and, where the
// column is narrower, as many as fit. It shows the decimal form when that keeps every significant
// digit, or at least as many as the exponent form that fits; otherwise the exponent form
// (0.0000456 stays, 0.00004567891 becomes 4.56789E-05). "#" fills a cell too narrow for either.
std::string FormatGeneral(double value, double available) {
  double room = available < 0 ? 11 : std::min(11.0, available);
  if (value == 0) return "0";
  if (!std::isfinite(value)) return "#NUM!";
  int digits = static_cast<int>(ToDisplayDecimal(value).digits.size());
  std::string decimal;
  if (std::fabs(value) < 1e11) {
    for (int decimals = 10; decimals >= 0; --decimals) {
      std::string s = TrimZeros(FixedText(value, decimals));
      if (s.size() <= 11 && ShownTextWidth(s) <= room) {
        decimal = s;
        break;
      }
    }
  }
  int decimal_digits = SignificantDigits(decimal);
  if (decimal_digits > 0 && decimal_digits >= digits) return decimal;
  std::string exponent;
  for (int decimals = 5; decimals >= 0 && exponent.empty(); --decimals) {
    std::string s = ExponentForm(value, decimals);
    if (s.size() <= 11 && ShownTextWidth(s) <= room) exponent = s;
  }
  if (decimal_digits > 0 && (exponent.empty() || SignificantDigits(exponent) <= decimal_digits)) return decimal;
  if (!exponent.empty()) return exponent;
  return std::string(static_cast<size_t>(std::max(0.0, std::floor(room))), '#');
}

// ---------------------------------------------------------------- digit sections

// Where a token of a number section stands; a scaling comma shows nothing.
enum Zone : unsigned char { kPrefix, kInteger, kDecimals, kExponentZone, kSuffix, kScalingComma };

struct Rendered {
  std::string text;
  bool zero = true;  // no non-zero digit shown: no minus sign
};

bool ShowsNonZero(std::string_view s) { return s.find_first_of("123456789") != std::string_view::npos; }

// Places `digits` (right-aligned) into the placeholders `slots` of one zone, from the right: digits
// beyond the placeholders go to the leftmost one; a placeholder without a digit shows "0" for 0, a
// blank for ?, nothing for #. Grouping puts "," between thousands.
void PlaceFromRight(const std::vector<FormatToken>& tokens, const std::vector<int>& slots, const std::string& digits,
                    bool grouping, std::vector<std::string>& pieces) {
  int j = static_cast<int>(digits.size()) - 1;
  int count = 0;
  // Each piece is built backwards (appending is linear however many digits the leftmost one takes).
  auto emit = [&](std::string& reversed, char ch) {
    if (grouping && count > 0 && count % 3 == 0) reversed += ',';
    reversed += ch;
    ++count;
  };
  for (int p = static_cast<int>(slots.size()) - 1; p >= 0; --p) {
    std::string piece;
    char placeholder = tokens[slots[p]].text[0];
    if (j >= 0) emit(piece, digits[j--]);
    else if (placeholder == '0') emit(piece, '0');
    else if (placeholder == '?') piece = " ";
    if (p == 0)
      while (j >= 0) emit(piece, digits[j--]);
    pieces[slots[p]].assign(piece.rbegin(), piece.rend());
  }
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A number section: integer digits with grouping and literals placed by digit position, decimals,
// scaling commas, percent, and the exponent (engineering form when "#" leads several integer
// placeholders: the exponent is a multiple of their count).
Rendered RenderNumberSection(double magnitude, const FormatSection& section) {
  const std::vector<FormatToken>& tokens = section.tokens;
  int n = static_cast<int>(tokens.size());
  int first_digit = -1, last_digit = -1;
  for (int i = 0; i < n; ++i)
    if (tokens[i].kind == FormatToken::kDigit) {
      if (first_digit < 0) first_digit = i;
      last_digit = i;
    }
  std::vector<Zone> zone(n, kPrefix);
  std::vector<int> int_slots, dec_slots, exp_slots;
  int point_at = -1, exponent_at = -1, percents = 0, scaling = 0;
  bool grouping = false, int_has_optional = false;
  Zone z = kPrefix;
  for (int i = 0; i < n; ++i) {
    const FormatToken& t = tokens[i];
    if (i > last_digit && z != kSuffix && !(t.kind == FormatToken::kPoint && point_at < 0 && exponent_at < 0 && i == last_digit + 1))
      z = kSuffix;
    switch (t.kind) {
      case FormatToken::kDigit:
        if (z == kPrefix) z = kInteger;
        if (z == kInteger) {
          int_slots.push_back(i);
          int_has_optional |= t.text[0] != '0';
        } else if (z == kDecimals) {
          dec_slots.push_back(i);
        } else {
          exp_slots.push_back(i);
        }
        break;
      case FormatToken::kPoint:
        if (point_at < 0 && exponent_at < 0 && z != kSuffix) {
          point_at = i;
          z = kDecimals;
        }
        break;
      case FormatToken::kExponent:
        if (exponent_at < 0 && z != kSuffix && z != kPrefix) {
          exponent_at = i;
          z = kExponentZone;
        }
        break;
      case FormatToken::kComma: {
        bool next_is_digit = i + 1 < n && tokens[i + 1].kind == FormatToken::kDigit;
        bool follows_number = i > 0 && (tokens[i - 1].kind == FormatToken::kDigit || zone[i - 1] == kScalingComma);
        if (z == kInteger && next_is_digit) {
          grouping = true;
          zone[i] = kInteger;
          continue;
        }
        if ((z == kInteger || z == kDecimals || z == kSuffix) && follows_number) {
          ++scaling;
          zone[i] = kScalingComma;
          continue;
        }
        break;
      }
      case FormatToken::kPercent: ++percents; break;
      default: break;
    }
    zone[i] = z;
  }

  DisplayDecimal d = ToDisplayDecimal(magnitude);
  if (!d.digits.empty()) d.point += 2 * percents - 3 * scaling;
  int decimals = static_cast<int>(dec_slots.size());
  std::string fixed;
  int exp = 0;
  if (exponent_at >= 0) {
    int int_count = static_cast<int>(int_slots.size());
    bool engineering = int_count > 1 && int_has_optional;
    auto exponent_for = [&](int e10) {
      if (engineering) return FloorDiv(e10, int_count) * int_count;
      return e10 - std::max(int_count, 1) + 1 + (int_count == 0 ? 1 : 0);
    };
    if (!d.digits.empty()) {
      exp = exponent_for(d.point - 1);
      DisplayDecimal r = RoundDigits(d, d.point - exp + decimals);
      if (r.point != d.point) exp = exponent_for(r.point - 1);
      r.point -= exp;
      d = r;
    }
  }
  fixed = FixedDigits(d, decimals);
  size_t dot = fixed.find('.');
  std::string int_digits = fixed.substr(0, dot);
  std::string dec_digits = dot == std::string::npos ? "" : fixed.substr(dot + 1);
  if (int_digits == "0") int_digits.clear();

  std::vector<std::string> pieces(n);
  bool group = grouping && section.numerals == 0;
  PlaceFromRight(tokens, int_slots, int_digits, group, pieces);
  if (int_slots.empty() && !int_digits.empty() && point_at >= 0) pieces[point_at] = int_digits;
  // Optional decimal places (# and ?) drop trailing zeros; ? keeps the room as a blank.
  bool trailing = true;
  for (int p = decimals - 1; p >= 0; --p) {
    char placeholder = tokens[dec_slots[p]].text[0];
    char digit = dec_digits[p];
    if (trailing && digit == '0' && placeholder != '0') pieces[dec_slots[p]] = placeholder == '?' ? " " : "";
    else pieces[dec_slots[p]] = std::string(1, digit), trailing = false;
  }
  if (exponent_at >= 0) {
    std::string mark = tokens[exponent_at].text.substr(0, 1);
    if (exp < 0) mark += '-';
    else if (tokens[exponent_at].text[1] == '+') mark += '+';
    pieces[exponent_at] = mark;
    PlaceFromRight(tokens, exp_slots, exp == 0 ? "" : std::to_string(std::abs(exp)), false, pieces);
    if (exp_slots.empty()) pieces[exponent_at] += std::to_string(std::abs(exp));
  }
  Rendered out;
  std::string number;  // the digits part, for the zero test
  for (int i = 0; i < n; ++i) {
    const FormatToken& t = tokens[i];
    std::string piece;
    if (zone[i] == kScalingComma) continue;
    switch (t.kind) {
      case FormatToken::kDigit: piece = pieces[i]; break;
      case FormatToken::kPoint: piece = i == point_at ? pieces[i] + "." : "."; break;
      case FormatToken::kExponent: piece = i == exponent_at ? pieces[i] : t.text; break;
      case FormatToken::kComma: piece = zone[i] == kInteger ? "" : ","; break;
      case FormatToken::kSpace: piece = " "; break;
      case FormatToken::kFill: piece = std::string(1, kFillMark); break;
      case FormatToken::kText:
      case FormatToken::kGeneral: break;
      default: piece = t.text; break;
    }
    if (t.kind == FormatToken::kDigit || i == point_at) number += piece;
    out.text += piece;
  }
  if (exponent_at >= 0) {
    // The mantissa decides whether anything non-zero is shown.
    number.clear();
    for (int i = 0; i < exponent_at; ++i)
      if (tokens[i].kind == FormatToken::kDigit) number += pieces[i];
  }
  out.zero = !ShowsNonZero(number);
  if (section.numerals) out.text = ChineseNumeralsIn(out.text, section.numerals);
  return out;
}

// ---------------------------------------------------------------- fractions

// The closest fraction to x (0 <= x) with a denominator of at most max_den: the last convergent of
// x's continued fraction within the bound, or the semiconvergent that beats it.
std::pair<long long, long long> ClosestFraction(double x, long long max_den) {
  long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double a = x;
  for (int step = 0; step < 64; ++step) {
    double whole = std::floor(a);
    if (whole > 1e15) break;
    long long ai = static_cast<long long>(whole);
    long long q2 = ai * q1 + q0;
    if (q2 > max_den) break;
    long long p2 = ai * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    double rest = a - whole;
    if (rest < 1e-12) break;
    a = 1 / rest;
  }
  if (q1 == 0) return {static_cast<long long>(std::llround(x)), 1};
  long long k = q1 > 0 ? (max_den - q0) / q1 : 0;
  long long ps = p0 + k * p1, qs = q0 + k * q1;
  double e1 = std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1));
  double e2 = qs > 0 ? std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs)) : 2;
  if (e2 < e1 - 1e-15) return {ps, qs};
  return {p1, q1};
}

// Pads digits to a placeholder pattern: "?" keeps its room as a blank, "0" as a zero, "#" takes none.
std::string PadDigits(std::string digits, const std::string& pattern, bool left) {
  for (size_t i = digits.size(); i < pattern.size(); ++i) {
    char p = left ? pattern[pattern.size() - 1 - i] : pattern[i];
    if (p == '#') continue;
    char fill = p == '0' ? '0' : ' ';
    if (left) digits.insert(digits.begin(), fill);
    else digits += fill;
  }
  return digits;
}

// A fraction section: [whole placeholders, separator] numerator placeholders "/" denominator
// placeholders or a fixed denominator. A fixed denominator rounds the numerator half away from
// zero; placeholders give the closest fraction whose denominator has at most their count of digits.
Rendered RenderFractionSection(double magnitude, const FormatSection& section) {
  const std::vector<FormatToken>& tokens = section.tokens;
  int n = static_cast<int>(tokens.size());
  int slash = 0;
  while (slash < n && tokens[slash].kind != FormatToken::kSlash) ++slash;
  int num_start = slash;
  while (num_start > 0 && tokens[num_start - 1].kind == FormatToken::kDigit) --num_start;
  std::string num_pattern, whole_pattern, den_pattern, prefix, separator, suffix;
  for (int i = num_start; i < slash; ++i) num_pattern += tokens[i].text;
  int whole_end = -1;
  for (int i = 0; i < num_start; ++i)
    if (tokens[i].kind == FormatToken::kDigit) whole_end = i;
  for (int i = 0; i < num_start; ++i) {
    const FormatToken& t = tokens[i];
    std::string shown = t.kind == FormatToken::kSpace ? " " : t.kind == FormatToken::kFill ? std::string(1, kFillMark)
                        : t.kind == FormatToken::kDigit || t.kind == FormatToken::kText ? "" : t.text;
    if (t.kind == FormatToken::kDigit) whole_pattern += t.text;
    else if (whole_end < 0 || i < whole_end) prefix += shown;
    else separator += shown;
  }
  if (whole_pattern.empty() && !separator.empty()) prefix += separator, separator.clear();
  long long fixed_den = 0;
  int k = slash + 1;
  if (k < n && tokens[k].kind == FormatToken::kDenominator) {
    fixed_den = std::atoll(tokens[k].text.substr(0, 9).c_str());
    ++k;
  } else {
    for (; k < n && tokens[k].kind == FormatToken::kDigit; ++k) den_pattern += tokens[k].text;
  }
  for (; k < n; ++k) {
    const FormatToken& t = tokens[k];
    if (t.kind == FormatToken::kSpace) suffix += ' ';
    else if (t.kind == FormatToken::kFill) suffix += kFillMark;
    else if (t.kind != FormatToken::kDigit && t.kind != FormatToken::kText) suffix += t.text;
  }
  if (fixed_den <= 0 && den_pattern.empty()) den_pattern = "?";

  double v = magnitude;
  long long whole = 0;
  double frac = v;
  if (!whole_pattern.empty()) {
    whole = static_cast<long long>(std::floor(std::min(v, 9e15)));
    frac = v - static_cast<double>(whole);
  }
  long long num = 0, den = 1;
  if (fixed_den > 0) {
    den = fixed_den;
    num = RoundWhole(frac * static_cast<double>(den));
  } else {
    long long max_den = 1;
    for (size_t i = 0; i < den_pattern.size() && i < 6; ++i) max_den *= 10;
    std::tie(num, den) = ClosestFraction(std::min(frac, 9e15), max_den - 1);
  }
  if (!whole_pattern.empty() && num == den && num != 0) ++whole, num = 0;
  std::string den_shown = fixed_den > 0 ? std::to_string(fixed_den) : den_pattern;
  std::string body;
  if (!whole_pattern.empty() && (whole != 0 || num == 0)) body = PadDigits(std::to_string(whole), whole_pattern, true) + separator;
  else if (!whole_pattern.empty()) body = PadDigits("", whole_pattern, true) + std::string(separator.size(), ' ');
  if (num == 0 && !whole_pattern.empty()) {
    // No fraction left: its room stays blank.
    body += std::string(num_pattern.size() + 1 + den_shown.size(), ' ');
  } else {
    std::string den_text = fixed_den > 0 ? std::to_string(den) : PadDigits(std::to_string(den), den_pattern, false);
    body += PadDigits(std::to_string(num), num_pattern, true) + "/" + den_text;
  }
  Rendered out;
  out.zero = whole == 0 && num == 0;
  out.text = prefix + body + suffix;
  if (section.numerals) out.text = ChineseNumeralsIn(out.text, section.numerals);
  return out;
}

// ---------------------------------------------------------------- other sections

// Literals of a section around a General number or the text of the cell.
std::string RenderAround(const FormatSection& section, const std::string& middle) {
  std::string out;
  for (const FormatToken& t : section.tokens) {
    switch (t.kind) {
      case FormatToken::kGeneral:
      case FormatToken::kText: out += middle; break;
      case FormatToken::kSpace: out += ' '; break;
      case FormatToken::kFill: out += kFillMark; break;
      default: out += t.text; break;
    }
  }
  return out;
}

double LiteralWidth(const FormatSection& section) {
  double width = 0;
  for (const FormatToken& t : section.tokens)
    if (t.kind != FormatToken::kGeneral && t.kind != FormatToken::kText && t.kind != FormatToken::kFill)
      width += t.kind == FormatToken::kSpace ? ShownTextWidth(" ") : ShownTextWidth(t.text);
  return width;
}

// The "*" fill takes the room left in the cell; a cell of unlimited room gets none.
std::string ApplyFill(std::string text, const FormatSection& section, double available) {
  size_t at = text.find(kFillMark);
  if (at == std::string::npos) return text;
  std::string fill;
  for (const FormatToken& t : section.tokens)
    if (t.kind == FormatToken::kFill) {
      fill = t.text;
      break;
    }
  text.erase(std::remove(text.begin(), text.end(), kFillMark), text.end());
  double fill_width = ShownTextWidth(fill);
  if (available < 0 || fill_width <= 0) return text;
  double left = available - ShownTextWidth(text);
  std::string run;
  for (int copies = static_cast<int>(std::floor(left / fill_width + 1e-9)); copies > 0; --copies) run += fill;
  return text.insert(at, run);
}

// Which section shows a number, and whether it shows the number's minus sign itself (a section
// meant for negatives does not). Without conditions: one section for all; two: non-negative,
// negative; three: positive, negative, zero. A condition in the first or second section decides
// instead; the next section without one takes what the conditions leave.
std::pair<const FormatSection*, bool> ChooseSection(const NumberFormat& format, double value) {
  const std::vector<FormatSection>& s = format.sections;
  size_t numeric = std::min<size_t>(s.size(), 3);
  bool c1 = s[0].condition.op != FormatCondition::kNone;
  bool c2 = numeric >= 2 && s[1].condition.op != FormatCondition::kNone;
  auto only_negatives = [](const FormatCondition& c) {
    return (c.op == FormatCondition::kLess && c.operand <= 0) || (c.op == FormatCondition::kLessEqual && c.operand < 0);
  };
  if (!c1 && !c2) {
    if (numeric == 1 || value > 0 || (value == 0 && numeric == 2)) return {&s[0], true};
    if (value < 0) return {&s[1], false};
    return {&s[numeric - 1], true};
  }
  if (c1 && s[0].condition.holds(value)) return {&s[0], !only_negatives(s[0].condition)};
  if (numeric == 1) return {&s[0], true};
  if (c2 && s[1].condition.holds(value)) return {&s[1], !only_negatives(s[1].condition)};
  if (c2 && numeric == 3) return {&s[2], true};
  if (!c2) return {&s[1], true};
  return {&s[numeric - 1], true};
}

std::string Hashes(double available) {
  return std::string(static_cast<size_t>(std::clamp(std::floor(available), 1.0, 255.0)), '#');
}

}  // namespace

std::string FormatCellNumber(double value, const NumberFormat& format, bool date1904, double available) {
  // A cell holds no infinity or NaN; a file that writes one gets Excel's error for a number out
  // of range.
  if (!std::isfinite(value)) return "#NUM!";
  if (format.sections.empty()) return FormatGeneral(value, available);
  auto [section, own_sign] = ChooseSection(format, value);
  double shown = own_sign ? value : std::fabs(value);
  double magnitude = std::fabs(value);
  bool minus = own_sign && value < 0;
  std::string text;
  switch (section->kind) {
    case FormatSection::kGeneralSection: {
      double room = available < 0 ? -1 : std::max(0.0, available - LiteralWidth(*section));
      std::string number = FormatGeneral(shown, room);
      if (section->numerals) number = ChineseNumeralsIn(number, section->numerals);
      return ApplyFill(RenderAround(*section, number), *section, available);
    }
    case FormatSection::kDateSection:
      if (!IsShownAsDate(shown)) return Hashes(available < 0 ? 255 : available);
      text = FormatDateSection(shown, *section, date1904);
      break;
    case FormatSection::kNumberSection:
    case FormatSection::kFractionSection: {
      Rendered r = section->kind == FormatSection::kNumberSection ? RenderNumberSection(magnitude, *section)
                                                                   : RenderFractionSection(magnitude, *section);
      text = (minus && !r.zero ? "-" : "") + r.text;
      break;
    }
    case FormatSection::kTextSection:
    case FormatSection::kLiteralSection:
      // A section without digit placeholders shows its literals, and the number in General form
      // where it has the text placeholder "@".
      text = (minus ? "-" : "") + RenderAround(*section, FormatGeneral(magnitude, -1));
      break;
  }
  text = ApplyFill(std::move(text), *section, available);
  if (available >= 0 && ShownTextWidth(text) > available) return Hashes(available);
  return text;
}

namespace {

// The section that shows texts: the fourth, or a last one that holds "@"; nullptr when none does.
const FormatSection* TextSectionOf(const NumberFormat& format) {
  const std::vector<FormatSection>& s = format.sections;
  if (s.size() == 4) return &s[3];
  if (!s.empty() && s.back().kind == FormatSection::kTextSection) return &s.back();
  return nullptr;
}

}  // namespace

bool ShowsTextAsIs(const NumberFormat& format) { return TextSectionOf(format) == nullptr; }

std::string FormatCellText(std::string_view text, const NumberFormat& format, double available) {
  const FormatSection* section = TextSectionOf(format);
  if (!section) return std::string(text);
  return ApplyFill(RenderAround(*section, std::string(text)), *section, available);
}
