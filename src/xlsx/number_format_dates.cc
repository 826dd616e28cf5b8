#include "xlsx/number_format_dates.h"

#include <algorithm>
#include <cstdio>

#include "xlsx/chinese_numerals.h"
#include "xlsx/display_decimal.h"

namespace {

struct DateParts {
  int year, month, day, weekday, hour, minute, second;
  long long elapsed_units;  // the whole serial in units of the shown fraction of a second
  long long fraction;       // the fraction of a second, in those units
  int fraction_digits;
};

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

// Fractions of a second: the "0"s after a point that follows the seconds ("ss.00"), at most three.
int FractionDigits(const std::vector<FormatToken>& tokens) {
  int digits = 0;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != FormatToken::kPoint) continue;
    bool after_seconds = i > 0 &&
                         (tokens[i - 1].kind == FormatToken::kDate || tokens[i - 1].kind == FormatToken::kElapsed) &&
                         tokens[i - 1].text[0] == 's';
    for (size_t j = i + 1; after_seconds && j < tokens.size() && tokens[j].kind == FormatToken::kDigit &&
                           tokens[j].text == "0";
         ++j)
      digits = std::min(3, digits + 1);
    break;
  }
  return digits;
}

}  // namespace

bool IsShownAsDate(double serial) { return serial >= 0 && serial < 2958466; }

std::string FormatDateSection(double serial, const FormatSection& section, bool date1904) {
  // Month and weekday names (mmm, mmmm, ddd, dddd) are the English ones; what a Chinese Excel shows
  // for them could not be confirmed. aaa/aaaa give the Chinese weekday (四, 星期四).
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kChineseDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  const std::vector<FormatToken>& tokens = section.tokens;
  DateParts p = SplitSerial(serial, date1904, FractionDigits(tokens));
  bool twelve_hour = false;
  for (const FormatToken& t : tokens) twelve_hour |= t.kind == FormatToken::kAmPm;
  // Numbers of the date in the section's numerals: years digit by digit, the rest read as numbers.
  auto number = [&](long long n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    return section.numerals ? ChineseNumber(buf, section.numerals) : std::string(buf);
  };
  auto year = [&](int y, bool two_digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, two_digits ? "%02d" : "%d", two_digits ? y % 100 : y);
    return section.numerals ? ChineseDigits(buf, section.numerals) : std::string(buf);
  };
  std::string out;
  int fraction_shown = 0;
  for (const FormatToken& t : tokens) {
    const std::string& c = t.text;
    switch (t.kind) {
      case FormatToken::kAmPm:
        if (c == "AM/PM") out += p.hour < 12 ? "AM" : "PM";
        else if (c == "A/P") out += p.hour < 12 ? "A" : "P";
        else out += p.hour < 12 ? "上午" : "下午";
        break;
      case FormatToken::kElapsed: {
        long long secs = p.elapsed_units;
        for (int k = 0; k < p.fraction_digits; ++k) secs /= 10;
        out += number(c[0] == 'h' ? secs / 3600 : c[0] == 'm' ? secs / 60 : secs, static_cast<int>(std::min<size_t>(c.size(), 20)));
        break;
      }
      case FormatToken::kDate:
        if (c[0] == 'y' || c[0] == 'e') {
          out += year(p.year, c[0] == 'y' && c.size() <= 2);
        } else if (c[0] == 'm') {
          if (c.size() <= 2) out += number(p.month, static_cast<int>(c.size()));
          else if (c.size() == 3) out += std::string(kMonths[p.month - 1], 3);
          else if (c.size() == 4) out += kMonths[p.month - 1];
          else out += kMonths[p.month - 1][0];
        } else if (c[0] == 'M') {
          out += number(p.minute, static_cast<int>(c.size()));
        } else if (c[0] == 'd') {
          if (c.size() <= 2) out += number(p.day, static_cast<int>(c.size()));
          else if (c.size() == 3) out += std::string(kDays[p.weekday], 3);
          else out += kDays[p.weekday];
        } else if (c[0] == 'a') {
          out += c.size() == 3 ? std::string(kChineseDays[p.weekday]) : std::string("星期") + kChineseDays[p.weekday];
        } else if (c[0] == 'h') {
          int h = p.hour;
          if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
          out += number(h, std::min(static_cast<int>(c.size()), 2));
        } else if (c[0] == 's') {
          out += number(p.second, std::min(static_cast<int>(c.size()), 2));
        }
        break;
      case FormatToken::kDigit:
        // The shown fraction of a second, digit by digit; other digit signs stand for themselves.
        if (fraction_shown < p.fraction_digits) {
          std::string digits = std::to_string(p.fraction);
          if (static_cast<int>(digits.size()) < p.fraction_digits) digits.insert(0, p.fraction_digits - digits.size(), '0');
          std::string one(1, digits[fraction_shown++]);
          out += section.numerals ? ChineseDigits(one, section.numerals) : one;
        } else {
          out += c;
        }
        break;
      case FormatToken::kSpace: out += ' '; break;
      case FormatToken::kFill: out += kFillMark; break;
      case FormatToken::kGeneral:
      case FormatToken::kText: break;
      default: out += c; break;
    }
  }
  return out;
}
