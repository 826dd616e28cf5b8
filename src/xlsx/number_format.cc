/*
 * Maps built-in number-format ids to zh-CN format codes, estimates how wide a text shows, and
 * formats a number from a format-code text. NumberFormatCache parses each distinct code once and
 * hands back the stored NumberFormat.
 */
#include "xlsx/number_format.h"

#include <cstring>

std::string BuiltinNumberFormat(int id) {
  // Any unlisted id, including 0 and 23 to 26, falls through to "General".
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
    // Several ids share one code.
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

// Width is measured in character units. A multibyte UTF-8 character counts 2, narrow punctuation
// and space count 0.5, '-' counts 0.6, and anything else counts 1. For "a-1." that is 1 + 0.6 + 1
// + 0.5 = 3.1.
double ShownTextWidth(std::string_view s) {
  double width = 0;
  for (size_t i = 0; i < s.size();) {
    // The loop advances by the byte length Utf8CharLength reports for the character at i.
    size_t n = Utf8CharLength(s, i);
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
  // This overload parses the code on every call; NumberFormatCache avoids that for repeated codes.
  return FormatCellNumber(value, ParseNumberFormat(code), date1904, available);
}

const NumberFormat& NumberFormatCache::get(const std::string& code) {
  auto it = formats_.find(code);
  // Lookup is by exact code text. Each NumberFormat is held through a unique_ptr, so a returned
  // reference keeps its address when more codes are added.
  if (it == formats_.end()) it = formats_.emplace(code, std::make_unique<NumberFormat>(ParseNumberFormat(code))).first;
  return *it->second;
}
