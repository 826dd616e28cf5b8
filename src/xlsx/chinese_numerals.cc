/*
 * Renders ASCII digits in one of three numeral styles, with StyleIndex choosing the table row.
 * ChineseNumber reads a whole number left to right, putting a small unit after each non-zero digit
 * within a group of four and a group unit at each group boundary. ChineseNumeralsIn copies
 * non-digit bytes as they are and sends each digit run to one of the two converters.
 */
#include "xlsx/chinese_numerals.h"

namespace {

const char* const kDigits[3][10] = {
    {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
    {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"},
    {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"},
};
const char* const kSmallUnits[3][4] = {
    {"", "十", "百", "千"},
    {"", "拾", "佰", "仟"},
    {"", "十", "百", "千"},
};
// Units of the groups of four digits, from the right.
const char* const kGroupUnits[] = {"", "万", "亿", "万亿", "亿亿"};

// Any style outside 1..3 uses the first style's tables.
int StyleIndex(int style) { return style >= 1 && style <= 3 ? style - 1 : 0; }

}  // namespace

std::string ChineseDigits(std::string_view digits, int style) {
  std::string out;
  for (char c : digits) out += c >= '0' && c <= '9' ? kDigits[StyleIndex(style)][c - '0'] : std::string(1, c);
  return out;
}

std::string ChineseNumber(std::string_view digits, int style) {
  int s = StyleIndex(style);
  size_t lead = digits.find_first_not_of('0');
  // An empty or all-zero run gives the single zero numeral of the style.
  if (lead == std::string_view::npos) return kDigits[s][0];
  digits = digits.substr(lead);
  // Longer than 20 digits (five group units of four) is beyond the units, so it is written digit
  // by digit.
  if (digits.size() > 4 * std::size(kGroupUnits)) return ChineseDigits(digits, style);
  std::string out;
  bool zero_pending = false, group_used = false;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    size_t pos = n - 1 - i;
    int d = digits[i] - '0';
    if (d == 0) {
      // A zero marks a pending zero numeral only after something was written. A run of zeros
      // therefore yields one, and trailing zeros yield none: 1005 gives 一千零五.
      zero_pending = !out.empty();
    } else {
      if (zero_pending) out += kDigits[s][0];
      zero_pending = false;
      out += kDigits[s][d];
      out += kSmallUnits[s][pos % 4];
      group_used = true;
    }
    // A group unit is added only if its group had a non-zero digit, so 100000000 gives 一亿, not
    // 一亿万.
    if (pos % 4 == 0 && pos > 0) {
      if (group_used) out += kGroupUnits[pos / 4];
      group_used = false;
    }
  }
  // Lower-case numerals read 10 to 19 at the front as 十, 十一...: no 一 before the leading 十.
  if (style != 2 && n % 4 == 2 && digits[0] == '1') {
    std::string one_ten = std::string(kDigits[s][1]) + kSmallUnits[s][1];
    if (out.compare(0, one_ten.size(), one_ten) == 0) out.erase(0, std::string(kDigits[s][1]).size());
  }
  return out;
}

std::string ChineseNumeralsIn(std::string_view text, int style) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // Only the run directly after a '.' is read digit by digit, so "3.14" gives 三.一四.
    bool decimals = i > 0 && text[i - 1] == '.';
    out += decimals ? ChineseDigits(text.substr(i, j - i), style) : ChineseNumber(text.substr(i, j - i), style);
    i = j;
  }
  return out;
}
