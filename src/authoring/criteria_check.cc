/*
 * Checks the text of a grading criteria file for one question kind (word, excel or windows) and
 * returns findings sorted by line, each with a code and a message. CheckCriteria parses the bytes
 * once into CriteriaLines, then runs its passes in order: encoding per line, sections and keys
 * against the key table, rules linking keys, reachable points against all_score, feedback texts,
 * and optionally indices against a working file. One Reachable record, filled by the walk for the
 * kind, serves both the points sum and the feedback keys, which FeedbackKeysUsed also returns.
 * CriteriaKindOf takes the kind from a score/<kind>/ path or from telltale sections.
 */
#include "authoring/criteria_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "common/automation_error.h"
#include "common/text.h"
#include "common/utils.h"
#include "authoring/criteria_lines.h"
#include "docx/word_automation.h"
#include "platform/code_page.h"
#include "xlsx/cell_reference.h"
#include "xlsx/workbook_model.h"

namespace {

using Lines = CriteriaLines;

class Findings {
 public:
  void add(int line, const char* code, std::string text) { list_.push_back({line, code, std::move(text)}); }
  std::vector<CheckFinding> take() {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
    return std::move(list_);
  }

 private:
  std::vector<CheckFinding> list_;
};

// Values are GBK bytes, so they are converted before being quoted in the UTF-8 messages.
std::string Q(const std::string& gbk) { return "`" + GbkToUtf8(gbk) + "`"; }

// Length of a valid UTF-8 sequence starting at s[i] (2 to 4 bytes), 0 when there is none.
size_t Utf8Sequence(const std::string& s, size_t i) {
  unsigned char c = s[i];
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  // Bytes F5 to FF fall through to the three-byte branch above; the c > 0xEF test turns them away,
  // and a sequence that runs past the end of the string is also rejected.
  if (n == 0 || (n == 3 && c > 0xEF) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Whether the line's non-ASCII bytes all form UTF-8 sequences, one of them a three-byte one as
// Chinese text has. Short GBK texts can be valid UTF-8 by chance (支 is D6 A7), but hardly ever with
// three-byte sequences only.
bool LooksUtf8(const std::string& s) {
  bool three = false;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = Utf8Sequence(s, i);
    if (n == 0) return false;
    three = three || n == 3;
    i += n;
  }
  // A line with no non-ASCII byte, or with only two-byte sequences such as C3 A9, returns false,
  // so pure ASCII lines never get encoding-utf8.
  return three;
}

// Column (1-based) of the first byte that is not valid GBK, 0 when all are.
size_t BadGbkColumn(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c < 0x80) continue;
    // A lead byte of 80 or FF, or a lead byte that is the line's last byte, is reported at its own
    // column; for example a line ending in B0 reports that byte.
    if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return i + 1;
    unsigned char t = s[i + 1];
    // A valid lead byte must be followed by a trail byte of 40 to FE other than 7F; otherwise the
    // pair is skipped as one character.
    if (t < 0x40 || t == 0x7F || t == 0xFF) return i + 1;
    ++i;
  }
  return 0;
}

// Accepts only the form printf's %f produces: an optional minus, at least one digit, a point and
// exactly six digits. "10.500000" passes, while "10.5", ".500000" and "+1.000000" fail.
bool IsFloatText(const std::string& v) {
  size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0, digits = i;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  if (i == digits || i >= v.size() || v[i] != '.') return false;
  size_t point = i++;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  return i == v.size() && i - point - 1 == 6;
}

bool IsCellName(const std::string& v) {
  size_t i = 0;
  while (i < v.size() && std::isupper(static_cast<unsigned char>(v[i]))) ++i;
  size_t letters = i;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  // One to three capital letters, then digits that do not start with 0: "B3" and "AA10" pass,
  // while "b3", "A0", "A03" and "ABCD1" fail.
  return letters >= 1 && letters <= 3 && i > letters && i == v.size() && v[letters] != '0';
}

// Splits on commas without trimming: "1,,2" gives "1", "" and "2", and an empty value gives one
// empty item.
std::vector<std::string> Items(const std::string& value) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    out.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Each allowed item is read with strtoll, so leading blanks are accepted; with allowed "0,1,-1", n
// = 1 matches the second item.
bool AllowedValue(const std::string& allowed, long long n) {
  for (const std::string& item : Items(allowed))
    if (std::strtoll(item.c_str(), nullptr, 10) == n) return true;
  return false;
}

std::string KindName(CriteriaKind kind) {
  // Any kind other than word and excel is named windows.
  return kind == CriteriaKind::kWord ? "word" : kind == CriteriaKind::kExcel ? "excel" : "windows";
}

// The form of one value against its table entry.
void CheckValue(const IniLine& l, const CriteriaKey& k, CriteriaKind kind, Findings& f) {
  const std::string& v = l.value;
  std::string name = GbkToUtf8(l.key);
  // The grader keeps buffer - 1 bytes, so with buffer 64 a 64-byte value is reported as cut to 63;
  // this runs before the empty check, and the value's form is still checked afterwards.
  if (k.buffer > 0 && static_cast<int>(v.size()) > k.buffer - 1)
    f.add(l.line, "value-cut",
          StrPrintf("`%s`: the grader reads only the first %d bytes of this value", name.c_str(), k.buffer - 1));
  // An empty value has no form to check.
  if (v.empty()) return;
  switch (k.form) {
    case KeyForm::kInteger: {
      std::optional<long long> n = LeadingInteger(v);
      if (!n) {
        f.add(l.line, "value-type", StrPrintf("`%s` = %s is not a whole number (the grader reads 0)", name.c_str(), Q(v).c_str()));
        return;
      }
      // When the written text differs from the printed number, even with a leading plus, the
      // number the grader reads is reported instead.
      if (std::to_string(*n) != v && "+" + std::to_string(*n) != v)
        f.add(l.line, "value-type", StrPrintf("`%s` = %s is read as %lld", name.c_str(), Q(v).c_str(), *n));
      // An allowed list takes precedence over the range, and the range applies only when min <
      // max, so equal bounds such as 0 and 0 mean no range.
      if (!k.allowed.empty() && !AllowedValue(k.allowed, *n))
        f.add(l.line, "value-range", StrPrintf("`%s` = %lld is not one of %s", name.c_str(), *n, k.allowed.c_str()));
      else if (k.min < k.max && (*n < k.min || *n > k.max))
        f.add(l.line, "value-range",
              StrPrintf("`%s` = %lld is outside %lld..%lld", name.c_str(), *n, k.min, k.max));
      return;
    }
    case KeyForm::kFloatText:
      if (!IsFloatText(v)) {
        char* end = nullptr;
        double d = std::strtod(v.c_str(), &end);
        // A hint is given only when strtod consumed the whole value: "12.5" suggests 12.500000,
        // while "abc" gets no hint.
        std::string hint = end && *end == '\0' && end != v.c_str() ? StrPrintf(" (write %f)", d) : std::string();
        f.add(l.line, "value-type",
              StrPrintf("`%s` = %s never matches: the grader compares the text printed with six decimals%s",
                        name.c_str(), Q(v).c_str(), hint.c_str()));
      } else if (k.min == 1 && std::strtod(v.c_str(), nullptr) <= 0) {
        f.add(l.line, "value-range", StrPrintf("`%s` = %s: a size must be above 0", name.c_str(), Q(v).c_str()));
      }
      return;
    case KeyForm::kColorText: {
      // Six to eight hex digits count as a colour; upper-case digits are reported apart from that,
      // and the suggested lower-case form is the text that can match.
      bool hex = v.size() >= 6 && v.size() <= 8 &&
                 std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
      if (!hex)
        f.add(l.line, "value-type", StrPrintf("`%s` = %s is not a colour number (six hexadecimal digits, blue-green-red)",
                                              name.c_str(), Q(v).c_str()));
      else if (std::any_of(v.begin(), v.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        f.add(l.line, "value-type", StrPrintf("`%s` = %s never matches: write the colour in lower case (%s)", name.c_str(),
                                              Q(v).c_str(), GbkToLowerAscii(v).c_str()));
      return;
    }
    case KeyForm::kPoints: {
      char* end = nullptr;
      std::strtod(v.c_str(), &end);
      // The value is a number only when strtod consumed all of it; word keeps fractions, while for
      // the other kinds "2.5" is reported as read as 2.
      bool number = end != v.c_str() && *end == '\0';
      if (!number)
        f.add(l.line, "value-type", StrPrintf("`%s` = %s is not a number of points", name.c_str(), Q(v).c_str()));
      else if (kind != CriteriaKind::kWord && LeadingInteger(v) && std::to_string(*LeadingInteger(v)) != v)
        f.add(l.line, "value-type",
              StrPrintf("`%s` = %s: this grader counts whole points and reads %lld", name.c_str(), Q(v).c_str(), *LeadingInteger(v)));
      return;
    }
    case KeyForm::kNumberList:
    case KeyForm::kCellList:
    case KeyForm::kCellNames:
    case KeyForm::kNames:
      // The items are checked one by one, and only the first bad item of the line is reported.
      for (const std::string& item : Items(v)) {
        bool ok;
        if (k.form == KeyForm::kNumberList) {
          ok = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        } else if (k.form == KeyForm::kCellList) {
          size_t dash = item.find('-');
          // A cell item is row-dash-column in digits with one inner dash: "2-3" passes, while
          // "2-", "-3", "2-3-4" and "a-1" fail.
          ok = dash != std::string::npos && dash > 0 && dash + 1 < item.size() &&
               std::all_of(item.begin(), item.end(), [](char c) { return c == '-' || std::isdigit(static_cast<unsigned char>(c)); }) &&
               item.find('-', dash + 1) == std::string::npos;
        } else if (k.form == KeyForm::kCellNames) {
          ok = IsCellName(item);
        } else {
          // For name lists the table's allowed text holds the comma-separated known names.
          std::vector<std::string> names = Items(k.allowed);
          ok = std::find(names.begin(), names.end(), item) != names.end();
        }
        if (!ok) {
          f.add(l.line, "value-type",
                StrPrintf("`%s`: item %s never matches (items are compared exactly as written%s)", name.c_str(),
                          Q(item).c_str(), k.form == KeyForm::kNames ? (", known: " + k.allowed).c_str() : ""));
          break;
        }
      }
      return;
    case KeyForm::kCellName:
      if (!IsCellName(v)) f.add(l.line, "value-type", StrPrintf("`%s` = %s is not a cell name such as B3", name.c_str(), Q(v).c_str()));
      return;
    default:
      return;
  }
}

// ---- Points that the checks can earn at most, as each grader adds them up. ----

double WordPoints(const Lines& c, const std::string& section, const std::string& key) {
  // At most 19 characters are read, and text that is not a number gives 0 points.
  return std::atof(c.text(section, key).substr(0, 19).c_str());
}
long long IntPoints(const Lines& c, const std::string& key, long long fallback) {
  // Excel and windows points come from [score] as whole numbers, with the fallback used when the
  // key is absent.
  return c.integer("score", key, fallback);
}

struct Reachable {
  // Sum of the points of checks whose run conditions hold, compared later with all_score.
  double points = 0;
  std::set<std::string> feedback;  // feedback keys of checks that run
  std::vector<std::pair<int, std::string>> dead;  // points keys whose check never runs
};

// Fallback that no written picture value is expected to equal, so only an explicit picture=1 opens
// the picture checks.
const int kWordAbsentInt = -1712;

// For each paragraph section up to num, a score_X key counts only when X itself is set; table,
// row, column and cell checks add their scores by their own rules.
void WordReachable(const Lines& c, Reachable& r) {
  // num defaults to 20 when absent, the same default that the beyond-num rule in CheckCriteria
  // uses.
  long long num = c.integer("paragraph", "num", 20);
  // Each pair maps a checked key to its feedback key: fontname gives font, and linespace and
  // spaceafter both give space.
  static const std::pair<const char*, const char*> kTextChecks[] = {
      {"size", "size"}, {"kerning", "kerning"}, {"spacing", "spacing"}, {"fontname", "font"}, {"color", "color"},
      {"leftindent", "leftindent"}, {"rightindent", "rightindent"}, {"linespace", "space"},
      {"firstlineindent", "indent"}, {"spaceafter", "space"}};
  // wcount and tokennumber have an empty feedback key, which the *fb test below skips; texture_fgp
  // shares texture_bgp's key.
  static const std::pair<const char*, const char*> kIntChecks[] = {
      {"emboss", "emboss"}, {"alignment", "align"}, {"scaling", "scaling"}, {"underline", "underline"},
      {"texture", "texture"}, {"texture_bgp", "texture_bgp"}, {"texture_fgp", "texture_bgp"}, {"bold", "bold"},
      {"italic", "italic"}, {"wcount", ""}, {"tokennumber", ""}};
  // The loop is capped at 10000 paragraphs whatever num says.
  for (long long i = 1; i <= std::min<long long>(num, 10000); ++i) {
    std::string p = StrPrintf("p%lld", i);
    // A pN section is graded only when [paragraph] lists pN; otherwise every scored key in it is
    // reported as dead.
    bool listed = c.has("paragraph", p);
    for (const IniLine* l : c.section(p)) {
      std::string key = GbkToLowerAscii(l->key);
      // Only score_ keys worth non-zero points matter; score_bold=4 is gated by bold.
      if (key.rfind("score_", 0) != 0 || WordPoints(c, p, key) == 0) continue;
      std::string gate = key.substr(6);
      // The picture score keys run only when picture is 1 rather than when their own name is set.
      if (gate == "itenindex" || gate == "pheight") gate = "picture";
      bool runs = listed && (gate == "picture" ? c.integer(p, "picture", kWordAbsentInt) == 1 : c.has(p, gate));
      if (runs) r.points += WordPoints(c, p, key);
      else r.dead.push_back({l->line, GbkToUtf8(l->key) + (listed ? " has points but `" + gate + "` is not set, so its check never runs"
                                                                  : " has points but [paragraph] " + p + " is not set, so the section is never graded")});
    }
    if (!listed) continue;
    for (const auto& [key, fb] : kTextChecks)
      if (c.has(p, key)) r.feedback.insert(fb);
    for (const auto& [key, fb] : kIntChecks)
      if (c.has(p, key) && *fb) r.feedback.insert(fb);
    if (c.integer(p, "picture", kWordAbsentInt) == 1) r.feedback.insert("picture");
  }
  for (const char* k : {"column", "row", "b_color", "b_width"}) {
    // The table's b_color and b_width are scored by score_color and score_width, and column and
    // row by score_column and score_row.
    std::string pk = std::string("score_") + (std::string(k) == "b_color" ? "color" : std::string(k) == "b_width" ? "width" : k);
    if (c.has("table", k)) r.points += WordPoints(c, "table", pk);
  }
  for (const char* s : {"row", "column"})
    if (c.has(s, "check"))
      for (const std::string& item : Items(std::string(TrimBlanks(c.text(s, "check"))))) {
        r.points += WordPoints(c, s, item + "_score");
        for (const std::string& prop : WordCellProperties())
          if (c.has(s, item + "_" + prop)) r.feedback.insert(prop);
      }
  if (c.has("cell", "check"))
    for (const std::string& item : Items(std::string(TrimBlanks(c.text("cell", "check"))))) {
      // A cell item "2-3" is graded from section rc2-3, where each property that is set adds its
      // score_<prop>.
      std::string section = "rc" + item;
      for (const std::string& prop : WordCellProperties())
        if (c.has(section, prop)) {
          r.points += WordPoints(c, section, "score_" + prop);
          r.feedback.insert(prop);
        }
    }
  // score_num counts whenever the key is written in [paragraph].
  if (c.find("paragraph", "score_num")) r.points += WordPoints(c, "paragraph", "score_num");
}

// Fallback that lets the lambdas below tell an absent integer key from any written value.
const long long kExcelAbsentInt = -999999;

// Works in two passes: first it lists points of checks that cannot run, then it adds the points of
// those that do, group by group.
void ExcelReachable(const Lines& c, Reachable& r) {
  // The fallback is the points given when the score key is absent; keys passed 1 below are worth
  // one point unless written.
  auto add = [&](const char* key, long long fallback = 0) { r.points += IntPoints(c, key, fallback); };
  auto present = [&](const char* s, const char* k) { return c.integer(s, k, kExcelAbsentInt) != kExcelAbsentInt; };
  // A group runs only when [items] sets it to exactly 1.
  auto on = [&](const char* group) { return c.integer("items", group, kExcelAbsentInt) == 1; };
  // Points of a check that never runs.
  auto dead = [&](const std::string& key, const std::string& why) {
    // Dead points are reported only for a score key that exists and whose leading integer is
    // non-zero.
    if (const IniLine* l = c.find("score", key))
      if (LeadingInteger(l->value).value_or(0) != 0) r.dead.push_back({l->line, key + " has points but " + why});
  };
  for (const char* k : {"row", "col"})
    if (!present("gloal", k)) dead(std::string("gloal_") + k, std::string("[gloal] ") + k + " is not set, so its check never runs");
  for (const char* group : {"title", "insert", "content", "border", "chart"}) {
    std::string g = group;
    if (!on(group)) {
      // When a group is off, every score key named after it or starting with its name and an
      // underscore is dead; with chart=0, chart_title=2 is reported.
      for (const IniLine* l : c.section("score")) {
        std::string key = GbkToLowerAscii(l->key);
        if (key == g || key.rfind(g + "_", 0) == 0) dead(key, "[items] " + g + " is not 1, so the group never runs");
      }
      continue;
    }
    // Only title and insert have keys whose absence switches a check off.
    if (g != "title" && g != "insert") continue;
    for (const char* k : {"align", "v_align", "size", "bold", "italic", "underline"})
      if (!present(group, k)) dead(g + "_" + k, std::string("`") + k + "` is not set in [" + g + "], so its check never runs");
    for (const char* k : {"font", "color"})
      if (!c.has(group, k)) dead(g + "_" + k, std::string("`") + k + "` is not set in [" + g + "], so its check never runs");
    if (g == "title" && c.integer(group, "merge", kExcelAbsentInt) != -1)
      dead("title_merge", "[title] merge is not -1, so the merge check never runs");
    if (g == "insert" && !c.has(group, "content")) dead("insert_content", "[insert] content is not set, so its check never runs");
  }
  if (present("gloal", "row")) add("gloal_row");
  if (present("gloal", "col")) add("gloal_col");
  for (const char* group : {"title", "insert"}) {
    if (!on(group)) continue;
    std::string g = group;
    bool title = g == "title";
    // insert_merge is added whenever insert runs, and title_merge only when the title's merge is
    // -1; either way, cell_merge feedback needs merge -1.
    if (c.integer(group, "merge", kExcelAbsentInt) == -1 || !title) {
      add((g + "_merge").c_str());
      if (c.integer(group, "merge", kExcelAbsentInt) == -1) r.feedback.insert("cell_merge");
    }
    if (title || c.has(group, "content")) {
      add((g + "_content").c_str());
      r.feedback.insert(title ? "title" : "content");
    }
    for (const char* k : {"align", "v_align", "size", "bold", "italic", "underline"})
      if ((title || (std::string(k) != "v_align" && std::string(k) != "underline")) && present(group, k)) {
        add((g + "_" + k).c_str());
        r.feedback.insert(k);
      }
    for (const char* k : {"font", "color"})
      if (c.has(group, k)) {
        add((g + "_" + k).c_str());
        r.feedback.insert(k);
      }
    // The group's own score is worth 1 by default for insert and 0 for title.
    add(group, title ? 0 : 1);
  }
  // Content runs only when the row and column bounds are in order; end absent with start 3 gives
  // -999999 >= 3, false, so nothing is added.
  if (on("content") && c.integer("content", "end", kExcelAbsentInt) >= c.integer("content", "start", kExcelAbsentInt) &&
      c.integer("content", "col_end", kExcelAbsentInt) >= c.integer("content", "col_start", kExcelAbsentInt)) {
    add("content_content");
    r.feedback.insert("content");
    bool common = false;
    for (const char* k : {"color", "bold", "font", "size", "align", "italic"})
      if (c.has("content", k)) {
        common = true;
        r.feedback.insert(k);
      }
    bool exception = !Items(c.text("content", "exception")).empty() && c.has("content", "exception");
    if (common) add("content_format");
    if (common && exception) add("content_format_exception");
    if (exception) add("content_exception");
    if (c.has("content", "exception_row")) add("content_exception_row");
    // Border points need all three of border_color, width and line_style.
    bool border = c.has("content", "border_color") && present("content", "width") && present("content", "line_style");
    if (border) add("content_border");
    if (c.has("content", "border_color")) r.feedback.insert("color");
    if (present("content", "width")) r.feedback.insert("width");
    if (present("content", "line_style")) r.feedback.insert("line_style");
    // content_width is added whenever the content group runs.
    add("content_width");
    for (const IniLine* l : c.section("content"))
      if (l->key.size() > 6 && GbkToLowerAscii(l->key).substr(l->key.size() - 6) == "_width") r.feedback.insert("width");
    // content_delete counts only when [delete] row is a positive number.
    if (c.integer("delete", "row", kExcelAbsentInt) > 0) add("content_delete");
  }
  if (on("border")) {
    add("border", 1);
    if (c.has("border", "color")) r.feedback.insert("color");
    if (present("border", "width")) r.feedback.insert("width");
    if (present("border", "line_style")) r.feedback.insert("line_style");
  }
  if (on("chart")) {
    // Series names earn this point with no score key behind it.
    r.points += 1;  // the fixed point for the series names
    for (const char* k : {"chart", "type", "data_label", "content"}) r.feedback.insert(k);
    add("chart_data_label", 1);
    add("chart_content", 1);
    // An absent has_legend reads the fallback, which is not 0, so the legend is scored unless it
    // is written as 0.
    if (c.integer("chart", "has_legend", kExcelAbsentInt) != 0) {
      add("chart_has_legend", 1);
      r.feedback.insert("legend");
    }
    // data_table defaults to 1, so it is scored unless written as 0.
    if (c.integer("chart", "data_table", 1) != 0) {
      add("chart_data_table", 1);
      r.feedback.insert("data_table");
    }
    if (c.has("chart", "title")) {
      add("chart_title", 1);
      r.feedback.insert("title");
    }
  }
}

void WindowsReachable(const Lines& c, Reachable& r) {
  std::set<std::string> todo;
  for (const std::string& item : Items(std::string(TrimBlanks(c.text("todo", "item"))))) todo.insert(item);
  auto points = [&](const std::string& key) { return IntPoints(c, key, 1); };
  // Absent bonuses give 0 and negative ones are clamped to 0.
  auto bonus = [&](const char* key) { r.points += std::max<long long>(0, c.integer("score", key, 0)); };
  struct Group { const char* name; const char* key; const char* points; const char* bonus; const char* feedback; };
  // For move with num=2 and src_1 and src_2 written, the points are move_src_1 + move_src_2, each
  // 1 unless set, plus the move bonus.
  static const Group kGroups[] = {{"if_exist", "item_", "if_exist_item_", nullptr, "exist"},
                                  {"move", "src_", "move_src_", "move", nullptr},
                                  {"shortcut", "shortcut_", "shortcut_", "shortcut", nullptr},
                                  {"delete", "item_", "delete_item_", nullptr, nullptr},
                                  {"content", "fn", "content_fn", nullptr, "content"}};
  for (const Group& g : kGroups) {
    if (!todo.count(g.name)) continue;
    // An absent num gives a negative count, so no entry of the group is scored.
    long long num = c.integer(g.name, "num", -999998);
    for (long long n = 1; n <= std::min<long long>(num, 10000); ++n)
      if (c.find(g.name, g.key + std::to_string(n))) r.points += points(g.points + std::to_string(n));
    if (g.bonus) bonus(g.bonus);
    if (g.feedback) r.feedback.insert(g.feedback);
  }
  if (todo.count("attr")) {
    for (const std::string& name : Items(c.text("attr", "items"))) {
      if (name.empty() || !c.has("attr", name)) continue;
      // Each attribute's points are multiplied by the number of comma items in its value:
      // hidden=a,b earns twice attr_hidden.
      r.points += points("attr_" + name) * static_cast<long long>(Items(c.text("attr", name)).size());
      r.feedback.insert(name);
    }
    bonus("attr");
  }
}

// ---- Indices against the working file. ----

void CheckWordIndices(const Lines& c, const std::string& file, Findings& f) {
  std::unique_ptr<WordAutomation> word = StartWordAutomation(file);
  if (!word) {
    f.add(0, "working-file", "the working file cannot be read here (no converter installed)");
    return;
  }
  word->openAsNewDocument(file);
  word->selectWholeStory();
  int count = word->paragraphCount();
  std::vector<std::string> texts;
  // Texts are collected from paragraph 2 on, so an entry matching only the first paragraph is
  // reported, as the message explains.
  for (int k = 2; k <= count; ++k) texts.emplace_back(TrimBlanks(word->paragraphText(k)));
  for (const IniLine* l : c.section("paragraph")) {
    if (!MatchesKeyPattern("p#", l->key) || l->value.empty()) continue;
    // Only the first 63 bytes of the entry take part in the prefix test.
    std::string entry = l->value.substr(0, 63);
    bool found = std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return GbkStartsWith(t, entry); });
    if (!found)
      f.add(l->line, "beyond-file", StrPrintf("`%s` = %s begins no paragraph of the working file (its first paragraph is never graded)",
                                              GbkToUtf8(l->key).c_str(), Q(l->value).c_str()));
  }
  int tables = word->tableCount();
  // Only the first table is measured; with no table both sizes are 0, so every positive index lies
  // beyond it.
  int rows = tables ? word->tableRowCount(1) : 0, columns = tables ? word->tableColumnCount(1) : 0;
  auto beyond = [&](int line, const std::string& what) {
    f.add(line, "beyond-file", what + (tables ? StrPrintf(" lies beyond the working file's first table (%d rows, %d columns)", rows, columns)
                                              : std::string(" names a table cell, but the working file has no table")));
  };
  for (const char* s : {"row", "column"}) {
    const IniLine* l = c.find(s, "check");
    if (!l) continue;
    for (const std::string& item : Items(std::string(TrimBlanks(l->value))))
      if (std::atoi(item.c_str()) > (std::string(s) == "row" ? rows : columns)) beyond(l->line, std::string(s) + " " + item);
  }
  if (const IniLine* l = c.find("cell", "check"))
    for (const std::string& item : Items(std::string(TrimBlanks(l->value)))) {
      // "3-2" gives row 3 and column 2; an item without a dash gives column 0, which never exceeds
      // the columns.
      int i = std::atoi(item.c_str()), j = item.find('-') != std::string::npos ? std::atoi(item.c_str() + item.find('-') + 1) : 0;
      if (i > rows || j > columns) beyond(l->line, "cell " + item);
    }
}

void CheckExcelIndices(const Lines& c, const std::string& file, Findings& f) {
  DocumentSource source = SniffDocumentSource(file);
  if (!CanOpenWorkbook(source)) {
    f.add(0, "working-file", "the working file cannot be read here (no converter installed)");
    return;
  }
  std::unique_ptr<ExcelWorkbook> book = OpenExcelWorkbook(file, source);
  // Only the active sheet's used range is compared.
  CellArea used = book->activeSheet().usedRange();
  // A candidate may insert a row, so one row below the used range is still a place to grade.
  int last_row = used.last_row + 1, last_col = used.last_col;
  // The message shows the real used range while one extra row is allowed: with A1:D10, row 11
  // passes and row 12 is reported.
  std::string extent = StrPrintf(" lies beyond the working file's used range %s%d:%s%d", ColumnLetters(used.first_col).c_str(),
                                 used.first_row, ColumnLetters(used.last_col).c_str(), used.last_row);
  auto row_key = [&](const char* s, const char* k) {
    if (const IniLine* l = c.find(s, k))
      if (LeadingInteger(l->value).value_or(0) > last_row) f.add(l->line, "beyond-file", "row " + GbkToUtf8(l->value) + extent);
  };
  auto col_key = [&](const char* s, const char* k) {
    if (const IniLine* l = c.find(s, k))
      if (LeadingInteger(l->value).value_or(0) > last_col) f.add(l->line, "beyond-file", "column " + GbkToUtf8(l->value) + extent);
  };
  row_key("title", "row_num");
  col_key("title", "col_num");
  row_key("content", "end");
  col_key("content", "col_end");
  for (const char* k : {"start", "end"})
    if (const IniLine* l = c.find("border", k)) {
      int row = 0, col = 0;
      // The border's start and end are parsed as cell names such as B3 and checked against both
      // limits.
      if (ParseCellReference(l->value, &row, &col) && (row > last_row || col > last_col))
        f.add(l->line, "beyond-file", "cell " + GbkToUtf8(l->value) + extent);
    }
}

}  // namespace

bool CriteriaKindOf(const std::string& path, const std::string& bytes, CriteriaKind* kind) {
  for (auto [name, k] : {std::pair{"word", CriteriaKind::kWord}, {"excel", CriteriaKind::kExcel}, {"windows", CriteriaKind::kWindows}}) {
    std::string folder = std::string("score/") + name + "/";
    size_t at = path.rfind(folder);
    // The folder must start the path or follow a slash, and the file must sit directly in it:
    // "x/score/word/q.ini" is word, while "x/score/word/sub/q.ini" and "myscore/word/q.ini" fall
    // through to the section test; only '/' separators are recognised.
    if (at != std::string::npos && (at == 0 || path[at - 1] == '/') && path.find('/', at + folder.size()) == std::string::npos) {
      *kind = k;
      return true;
    }
  }
  Lines lines;
  lines.parse(bytes);
  // Word sections are tested first, so text with both [paragraph] and [items] counts as word; when
  // nothing matches, false is returned and *kind is left unchanged.
  if (lines.sectionLine("paragraph") || lines.sectionLine("table") || lines.sectionLine("p1")) *kind = CriteriaKind::kWord;
  else if (lines.sectionLine("items") || lines.sectionLine("gloal") || lines.sectionLine("title")) *kind = CriteriaKind::kExcel;
  else if (lines.sectionLine("todo")) *kind = CriteriaKind::kWindows;
  else return false;
  return true;
}

std::vector<std::string> FeedbackKeysUsed(const std::string& bytes, CriteriaKind kind) {
  Lines c;
  c.parse(bytes);
  Reachable r;
  if (kind == CriteriaKind::kWord) WordReachable(c, r);
  else if (kind == CriteriaKind::kExcel) ExcelReachable(c, r);
  else WindowsReachable(c, r);
  // The keys come out of a std::set, so they are sorted and unique.
  return std::vector<std::string>(r.feedback.begin(), r.feedback.end());
}

std::vector<CheckFinding> CheckCriteria(const std::string& bytes, CriteriaKind kind, const CheckOptions& options) {
  Findings f;
  Lines c;
  c.parse(bytes);

  // Encoding, line by line.
  for (const IniLine& l : c.lines()) {
    std::string raw = l.raw;
    if (l.line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) {
      f.add(1, "encoding-utf8", "the file starts with a UTF-8 byte-order mark: save it as GBK");
      raw = raw.substr(3);
    }
    // A line is reported as UTF-8 or as bad GBK, never both.
    if (LooksUtf8(raw)) {
      f.add(l.line, "encoding-utf8", "this line is UTF-8 text: save the file as GBK");
    } else if (size_t col = BadGbkColumn(raw)) {
      f.add(l.line, "encoding-gbk", StrPrintf("byte %zu of this line is not valid GBK", col));
    }
  }

  // Sections and keys against the table.
  std::set<std::string> seen_sections;
  bool repeated_section = false;  // keys below a repeated header are never read
  for (const IniLine& l : c.lines()) {
    std::string section = GbkToLowerAscii(l.section);
    if (l.header) {
      // Sections are compared in lower case, so [Score] after [score] counts as a repeat.
      repeated_section = !seen_sections.insert(section).second;
      if (repeated_section) {
        f.add(l.line, "duplicate-section", StrPrintf("[%s] appears again: the graders read only its first appearance (line %d)",
                                                     GbkToUtf8(l.section).c_str(), c.sectionLine(l.section)));
        continue;
      }
      bool known = false;
      // Called with an empty key only to learn whether the section is known.
      FindCriteriaKey(kind, l.section, "", &known);
      if (!known) {
        std::string near = NearestSection(kind, l.section);
        f.add(l.line, "unknown-section", StrPrintf("unknown section [%s] for a %s question%s", GbkToUtf8(l.section).c_str(),
                                                   KindName(kind).c_str(), near.empty() ? "" : (" — did you mean [" + near + "]?").c_str()));
      }
      continue;
    }
    std::string_view trimmed = TrimBlanks(l.raw);
    // Blank lines, comments and keys under a repeated header are skipped.
    if (trimmed.empty() || trimmed.front() == ';' || repeated_section) continue;
    if (l.key.empty()) {
      f.add(l.line, "no-value", "this line has no \"=\" and is ignored");
      continue;
    }
    // find returns the first entry of the key, so any later line is a duplicate and its value is
    // not checked.
    if (const IniLine* first = c.find(l.section, l.key); first && first != &l) {
      f.add(l.line, "duplicate-key", StrPrintf("`%s` appears again: the graders read the first one (line %d)",
                                               GbkToUtf8(l.key).c_str(), first->line));
      continue;
    }
    bool known = false;
    const CriteriaKey* k = FindCriteriaKey(kind, l.section, l.key, &known);
    if (!known) continue;  // reported with its section
    if (!k) {
      std::string near = NearestKey(kind, l.section, l.key);
      f.add(l.line, "unknown-key", StrPrintf("unknown key `%s` in [%s]%s", GbkToUtf8(l.key).c_str(), GbkToUtf8(l.section).c_str(),
                                             near.empty() ? "" : (" — did you mean `" + near + "`?").c_str()));
      continue;
    }
    CheckValue(l, *k, kind, f);
  }

  // Rules between keys.
  if (kind == CriteriaKind::kWord) {
    long long num = c.integer("paragraph", "num", 20);
    for (const IniLine* l : c.section("paragraph"))
      if (MatchesKeyPattern("p#", l->key) && std::atoll(l->key.c_str() + 1) > num)
        f.add(l->line, "beyond-num", StrPrintf("`%s` is never read: [paragraph] num is %lld", GbkToUtf8(l->key).c_str(), num));
    for (const IniLine& l : c.lines())
      if (!l.header && MatchesKeyPattern("p#", l.section) && GbkEqualsNoCase(l.key, "spaceafter") && c.find(l.section, "spaceafter") == &l &&
          !c.has(l.section, "spacebefore"))
        f.add(l.line, "needs-key", "spaceafter is graded together with spacebefore: without spacebefore the check never passes");
  }
  // The finding is placed on the [chart] header line.
  if (kind == CriteriaKind::kExcel && c.integer("items", "chart", -999999) == 1 && !c.find("chart", "has_legend"))
    f.add(c.sectionLine("chart"), "needs-key", "[chart] has_legend is absent: the legend check then always fails (write 1, or 0 to leave it out)");

  // Points against the full mark.
  Reachable r;
  if (kind == CriteriaKind::kWord) WordReachable(c, r);
  else if (kind == CriteriaKind::kExcel) ExcelReachable(c, r);
  else WindowsReachable(c, r);
  for (const auto& [line, text] : r.dead) f.add(line, "dead-points", text);
  const IniLine* all = c.find("score", "all_score");
  if (!all) {
    f.add(c.sectionLine("score"), "score-sum", StrPrintf("[score] all_score is missing; the checks can earn %g points", r.points));
  } else if (LeadingInteger(all->value) && static_cast<double>(*LeadingInteger(all->value)) != r.points) {
    f.add(all->line, "score-sum", StrPrintf("all_score is %lld but the checks can earn %g points", *LeadingInteger(all->value), r.points));
  }

  // Feedback texts.
  const IniLine* path = c.find("msg", "path");
  // A missing feedback file matters only when some check that runs has feedback.
  if (!r.feedback.empty()) {
    if (!path || path->value.empty()) {
      f.add(c.sectionLine("msg"), "feedback-file", "[msg] path is missing: failed checks will show no explanation");
    } else {
      // The web root is joined without a separator, so it must end in a slash.
      std::string file = options.web_root + "score/info/" + path->value;
      Lines texts;
      if (!texts.load(file)) {
        f.add(path->line, "feedback-file", "the feedback file score/info/" + GbkToUtf8(path->value) + " does not exist");
      } else {
        // Each feedback key must have a text in the [msg] section of the feedback file.
        for (const std::string& key : r.feedback)
          if (!texts.has("msg", key))
            f.add(path->line, "feedback-missing", "feedback key `" + key + "` has no text in score/info/" + GbkToUtf8(path->value));
      }
    }
  }

  // Index checks run only when a working file is given, and only for word and excel.
  if (!options.working_file.empty()) {
    try {
      if (kind == CriteriaKind::kWord) CheckWordIndices(c, options.working_file, f);
      else if (kind == CriteriaKind::kExcel) CheckExcelIndices(c, options.working_file, f);
    } catch (const AutomationError& e) {
      f.add(0, "working-file", std::string("the working file cannot be read: ") + e.what());
    }
  }
  return f.take();
}
