/*
 * Turns a format code into a NumberFormat. SplitSections cuts the code at unescaped ";", and
 * ParseSection reads each part one character at a time. Bracketed parts go through ReadBracket
 * into the section's condition, locale, numeral and colour fields, or become elapsed tokens.
 * Everything else becomes tokens, and the section is then classed by the tokens it holds. Date
 * sections also pass through ResolveMinutes. IsAcceptableFormatCode uses the same splitter, so its
 * section count matches what ParseNumberFormat sees.
 */
#include "xlsx/number_format_code.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool StartsNoCase(std::string_view s, size_t at, std::string_view word) {
  // The size test runs before the loop, so a word longer than the rest of s is refused without
  // reading past its end; callers pass at no greater than s.size().
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

size_t CountChars(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a three-byte CJK character counts as
  // one character against kMaxFormatCodeChars.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The sections of a code: split at ";" outside quotes, brackets, escapes and the character that
// follows "_" or "*".
std::vector<std::string_view> SplitSections(std::string_view code) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      // An unclosed quote or bracket runs to the end of the code, so no later ";" splits it.
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '[') {
      size_t end = code.find(']', i + 1);
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The whole escaped character is skipped, multi-byte ones included, so "\;", "_;" and "*;"
      // keep their ";" inside the section.
      if (i + 1 < code.size()) i += Utf8CharLength(code, i + 1);
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is always pushed, so there is at least one section; "0;" gives two, the second
  // empty.
  out.push_back(code.substr(std::min(start, code.size())));
  return out;
}

const char* const kColorNames[] = {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};

// Reads one bracketed part [inner] into the section.
void ReadBracket(std::string_view inner, FormatSection& s, std::vector<FormatToken>& tokens) {
  if (inner.empty()) return;
  char first = static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
  if ((first == 'h' || first == 'm' || first == 's') &&
      inner.find_first_not_of(std::string{first, static_cast<char>(std::toupper(first))}) == std::string_view::npos) {
    std::string lower(inner.size(), first);
    tokens.push_back({FormatToken::kElapsed, lower});
    return;
  }
  if (first == '<' || first == '>' || first == '=') {
    size_t n = 1;
    FormatCondition::Op op = FormatCondition::kEqual;
    // Two-character operators are tried first, so "[<=5]" is not read as "<" with operand "=5";
    // "[>=100]" gives kGreaterEqual 100, and an operand with no number reads as 0.
    if (inner.substr(0, 2) == "<=") op = FormatCondition::kLessEqual, n = 2;
    else if (inner.substr(0, 2) == ">=") op = FormatCondition::kGreaterEqual, n = 2;
    else if (inner.substr(0, 2) == "<>") op = FormatCondition::kNotEqual, n = 2;
    else if (first == '<') op = FormatCondition::kLess;
    else if (first == '>') op = FormatCondition::kGreater;
    std::string number(inner.substr(n));
    s.condition.op = op;
    s.condition.operand = std::strtod(number.c_str(), nullptr);
    return;
  }
  if (first == '$') {
    // [$sym-LCID]: a currency symbol to show and a locale.
    size_t dash = inner.find('-');
    // For "[$¥-804]" the symbol is "¥" and the locale 0x804; without a dash everything after "$"
    // is the symbol.
    std::string_view symbol = inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
    if (!symbol.empty()) tokens.push_back({FormatToken::kLiteral, std::string(symbol)});
    if (dash != std::string_view::npos) {
      std::string hex(inner.substr(dash + 1));
      char* end = nullptr;
      long lcid = std::strtol(hex.c_str(), &end, 16);
      // The locale is set only when strtol read at least one hex digit, and only its low 16 bits
      // are kept.
      if (end != hex.c_str()) s.locale = static_cast<int>(lcid & 0xFFFF);
    }
    return;
  }
  // Only DBNum1 to DBNum3, in any case, are recognised; "[DBNum4]" changes nothing.
  if (StartsNoCase(inner, 0, "dbnum") && inner.size() == 6 && inner[5] >= '1' && inner[5] <= '3') {
    s.numerals = inner[5] - '0';
    return;
  }
  if (StartsNoCase(inner, 0, "color")) {
    s.color = std::string(inner);
    return;
  }
  for (const char* name : kColorNames)
    if (inner.size() == std::strlen(name) && StartsNoCase(inner, 0, name)) {
      s.color = std::string(inner);
      return;
    }
  // Other tags ([ENG], calendar tags) change nothing shown here.
}

// "m" and "mm" are minutes right after an hour or right before a second; otherwise months.
void ResolveMinutes(std::vector<FormatToken>& tokens) {
  auto is_time = [](const FormatToken& t) { return t.kind == FormatToken::kDate || t.kind == FormatToken::kElapsed; };
  int last_time = -1;
  // Index of the next date or elapsed token after each position, found from the back once.
  std::vector<int> next(tokens.size() + 1, -1);
  // next[i] is the first date or elapsed token at or after i; the extra entry next[size] is the -1
  // sentinel for the last token.
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 0; --i) next[i] = is_time(tokens[i]) ? i : next[i + 1];
  for (size_t i = 0; i < tokens.size(); ++i) {
    FormatToken& t = tokens[i];
    // Only "m" and "mm" can be minutes; "mmm" and longer always stay months.
    if (t.kind == FormatToken::kDate && t.text[0] == 'm' && t.text.size() <= 2) {
      // "h:mm" and "mm:ss" give minutes, while "yyyy-mm-dd" keeps the month, because "d" comes
      // before any "s".
      bool after_hour = last_time >= 0 && tokens[last_time].text[0] == 'h';
      int following = next[i + 1];
      bool before_second = following >= 0 && tokens[following].text[0] == 's';
      if (after_hour || before_second) t.text = t.text.size() == 1 ? "M" : "MM";
    }
    // A resolved minute does not clear last_time, and neither do literals between tokens; any
    // other date token does.
    if (is_time(t) && (t.text[0] == 'h' || t.text[0] == 's')) last_time = static_cast<int>(i);
    else if (t.kind == FormatToken::kDate && t.text[0] != 'M') last_time = -1;
  }
}

FormatSection ParseSection(std::string_view s) {
  FormatSection section;
  std::vector<FormatToken>& tokens = section.tokens;
  auto literal = [&](std::string_view text) {
    // Adjacent literals are merged into one token, so quoted text, escapes and plain characters in
    // a row become a single kLiteral.
    if (!tokens.empty() && tokens.back().kind == FormatToken::kLiteral) tokens.back().text += text;
    else tokens.push_back({FormatToken::kLiteral, std::string(text)});
  };
  bool digits_seen = false;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      literal(s.substr(i + 1, end - i - 1));
      // For an unclosed quote, end + 1 lies past the section and ends the loop.
      i = end + 1;
    } else if (c == '\\' && i + 1 < s.size()) {
      size_t n = Utf8CharLength(s, i + 1);
      literal(s.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '[') {
      size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      ReadBracket(s.substr(i + 1, end - i - 1), section, tokens);
      i = end + 1;
    } else if ((c == '_' || c == '*') && i + 1 < s.size()) {
      size_t n = Utf8CharLength(s, i + 1);
      tokens.push_back({c == '_' ? FormatToken::kSpace : FormatToken::kFill, std::string(s.substr(i + 1, n))});
      i += 1 + n;
    } else if (StartsNoCase(s, i, "general")) {
      tokens.push_back({FormatToken::kGeneral, ""});
      i += 7;
    } else if (s.substr(i, std::strlen("G/通用格式")) == "G/通用格式") {
      tokens.push_back({FormatToken::kGeneral, ""});
      i += std::strlen("G/通用格式");
    } else if (c == '0' || c == '#' || c == '?') {
      tokens.push_back({FormatToken::kDigit, std::string(1, c)});
      digits_seen = true;
      ++i;
    } else if (c == '.') {
      tokens.push_back({FormatToken::kPoint, "."});
      ++i;
    } else if (c == ',') {
      tokens.push_back({FormatToken::kComma, ","});
      ++i;
    } else if (c == '%') {
      tokens.push_back({FormatToken::kPercent, "%"});
      ++i;
    } else if (c == '/') {
      size_t j = i + 1;
      // A fixed denominator needs an earlier digit placeholder and a first digit from 1 to 9: "#
      // ?/16" gives kDenominator "16", while "/0" or a "/" between dates stays a plain slash.
      if (digits_seen && j < s.size() && s[j] >= '1' && s[j] <= '9') {
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        tokens.push_back({FormatToken::kSlash, "/"});
        tokens.push_back({FormatToken::kDenominator, std::string(s.substr(i + 1, j - i - 1))});
        i = j;
      } else {
        tokens.push_back({FormatToken::kSlash, "/"});
        ++i;
      }
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      tokens.push_back({FormatToken::kExponent, std::string(s.substr(i, 2))});
      i += 2;
    } else if (c == '@') {
      tokens.push_back({FormatToken::kText, "@"});
      section.has_text = true;
      ++i;
    } else if (StartsNoCase(s, i, "am/pm")) {
      tokens.push_back({FormatToken::kAmPm, "AM/PM"});
      i += 5;
    } else if (StartsNoCase(s, i, "a/p")) {
      tokens.push_back({FormatToken::kAmPm, "A/P"});
      i += 3;
    } else if (s.substr(i, std::strlen("上午/下午")) == "上午/下午") {
      tokens.push_back({FormatToken::kAmPm, "上午/下午"});
      i += std::strlen("上午/下午");
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'e' || lc == 'a') {
      size_t j = i;
      while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lc) ++j;
      // A run of one or two "a"s is plain text.
      if (lc == 'a' && j - i < 3) literal(s.substr(i, j - i));  // aaa/aaaa is the Chinese weekday
      else tokens.push_back({FormatToken::kDate, std::string(j - i, lc)});
      i = j;
    } else {
      size_t n = Utf8CharLength(s, i);
      literal(s.substr(i, n));
      i += n;
    }
  }
  bool date = false, general = false, digits = false, fraction = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    FormatToken::Kind k = tokens[i].kind;
    // Precedence is date, then General, then fraction, then number, then text; a section with none
    // of these stays kLiteralSection.
    date |= k == FormatToken::kDate || k == FormatToken::kElapsed || k == FormatToken::kAmPm;
    general |= k == FormatToken::kGeneral;
    digits |= k == FormatToken::kDigit;
    // A slash counts as a fraction bar only after some digit placeholder, because digits is built
    // up in token order.
    fraction |= k == FormatToken::kSlash && digits;
  }
  if (date) {
    section.kind = FormatSection::kDateSection;
    ResolveMinutes(tokens);
  } else if (general) {
    section.kind = FormatSection::kGeneralSection;
  } else if (fraction) {
    section.kind = FormatSection::kFractionSection;
  } else if (digits) {
    section.kind = FormatSection::kNumberSection;
  } else if (section.has_text) {
    section.kind = FormatSection::kTextSection;
  }
  // Outside fractions and dates, a "/" is shown as it is.
  if (section.kind != FormatSection::kFractionSection)
    for (FormatToken& t : tokens)
      if (t.kind == FormatToken::kSlash || t.kind == FormatToken::kDenominator) t.kind = FormatToken::kLiteral;
  return section;
}

}  // namespace

size_t Utf8CharLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length. A sequence cut off by the end of s counts as 1, so callers
  // stepping by this length stay inside s.
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return i + n <= s.size() ? n : 1;
}

bool FormatCondition::holds(double value) const {
  switch (op) {
    case kNone: return true;
    case kLess: return value < operand;
    case kLessEqual: return value <= operand;
    case kGreater: return value > operand;
    case kGreaterEqual: return value >= operand;
    // The test is an exact double comparison, so "[=0.1]" matches only a value equal to that
    // double.
    case kEqual: return value == operand;
    case kNotEqual: return value != operand;
  }
  return true;
}

bool IsAcceptableFormatCode(std::string_view code, std::string* why) {
  // The length is counted in characters, not bytes.
  if (CountChars(code) > kMaxFormatCodeChars) {
    if (why) *why = "a number format code is longer than " + std::to_string(kMaxFormatCodeChars) + " characters";
    return false;
  }
  if (SplitSections(code).size() > kMaxFormatSections) {
    if (why) *why = "a number format code has more than " + std::to_string(kMaxFormatSections) + " sections";
    return false;
  }
  return true;
}

NumberFormat ParseNumberFormat(std::string_view code) {
  NumberFormat format;
  std::vector<std::string_view> parts = SplitSections(code);
  // Sections past the limit are dropped, so parsing never fails.
  if (parts.size() > kMaxFormatSections) parts.resize(kMaxFormatSections);
  for (std::string_view part : parts) format.sections.push_back(ParseSection(part));
  // This catches "" and also codes made only of tags, such as "[Red]", which leave one section
  // with no tokens.
  if (format.sections.size() == 1 && format.sections[0].tokens.empty() && format.sections[0].kind == FormatSection::kLiteralSection)
    format.sections[0].kind = FormatSection::kGeneralSection;  // an empty code is General
  return format;
}
