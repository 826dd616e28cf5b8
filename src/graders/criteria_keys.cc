/*
 * Builds, once and on first use, the table of every section and key that the Word, Excel and
 * Windows graders read, and answers lookups against it. Each entry gives the value's form, its
 * bounds or allowed values, the bytes read and the feedback key. Names in the table are patterns
 * matched recursively and case-insensitively, and FindCriteriaKey scans the whole table for each
 * lookup. NearestSection and NearestKey suggest a known name for a misspelt one by edit distance
 * over the name's shape, where each run of digits is written as "#", and then put the name's own
 * numbers back.
 */
#include "graders/criteria_keys.h"

#include <algorithm>
#include <cctype>

namespace {

// One-letter kind aliases keep the table rows short.
constexpr CriteriaKind W = CriteriaKind::kWord;
constexpr CriteriaKind X = CriteriaKind::kExcel;
constexpr CriteriaKind F = CriteriaKind::kWindows;

// Constants the graders compare with: Word's paragraph alignments (left, centred, right, justified,
// distributed; the kashida alignments are for Arabic script only), on/off values, and Excel's own
// alignment, underline, border and chart-gallery constants.
const char kWordAlign[] = "0,1,2,3,4";
const char kOnOff[] = "-1,0";
const char kExcelAlign[] = "1,-4131,-4108,-4152,5,-4130,7,-4117";
const char kExcelVAlign[] = "-4160,-4108,-4107,-4130,-4117";
const char kExcelUnderline[] = "-4142,2,-4119,4,5";
const char kExcelWeight[] = "1,2,-4138,4";
const char kExcelLineStyle[] = "1,-4115,-4118,4,5,-4119,13,-4142";
const char kChartTypes[] = "1,2,3,4,5,15,-4098,-4099,-4100,-4101,-4102,-4103,-4111,-4120,-4151,-4169";
const char kWordLineWidths[] = "0,2,4,6,8,12,18,24,36,48";

// Key sets every field except min, max and allowed, which keep their defaults of 0 and empty.
// Range, OneOf and Size build on it.
CriteriaKey Key(CriteriaKind kind, const char* section, std::string key, KeyForm form, const char* feedback = "",
                int buffer = 0) {
  CriteriaKey k;
  k.kind = kind;
  k.section = section;
  k.key = std::move(key);
  k.form = form;
  k.feedback = feedback;
  k.buffer = buffer;
  return k;
}
// The range is only active when min < max, so passing equal bounds leaves the integer unlimited.
CriteriaKey Range(CriteriaKind kind, const char* section, std::string key, long long min, long long max,
                  const char* feedback = "", int buffer = 0) {
  CriteriaKey k = Key(kind, section, std::move(key), KeyForm::kInteger, feedback, buffer);
  k.min = min;
  k.max = max;
  return k;
}
// An integer limited to the comma-separated list in `allowed`, with min and max left at 0, so no
// range applies.
CriteriaKey OneOf(CriteriaKind kind, const char* section, std::string key, const char* allowed,
                  const char* feedback = "", int buffer = 0) {
  CriteriaKey k = Key(kind, section, std::move(key), KeyForm::kInteger, feedback, buffer);
  k.allowed = allowed;
  return k;
}
CriteriaKey Size(CriteriaKind kind, const char* section, std::string key, const char* feedback, int buffer) {
  CriteriaKey k = Key(kind, section, std::move(key), KeyForm::kFloatText, feedback, buffer);
  // For kFloatText, min 1 means the printed value must be above zero; max stays 0.
  k.min = 1;  // a size of zero points never occurs
  return k;
}

// Used as both bounds of Range, it makes min equal max, so no range check is set.
constexpr long long kAnyInt = 0;

// Word: values of a table cell (Part of the table phase), as "row"/"column" values with a prefix and
// as rc sections.
void AddWordCellKeys(std::vector<CriteriaKey>& t, const char* section, const std::string& prefix) {
  // Each cell value is read into 20 bytes, the terminating zero included.
  const int b = 20;
  t.push_back(Key(W, section, prefix + "text", KeyForm::kText, "text", b));
  t.push_back(Size(W, section, prefix + "size", "size", b));
  t.push_back(Key(W, section, prefix + "name", KeyForm::kText, "name", b));
  t.push_back(Key(W, section, prefix + "color", KeyForm::kColorText, "color", b));
  t.push_back(OneOf(W, section, prefix + "bold", kOnOff, "bold", b));
  t.push_back(OneOf(W, section, prefix + "italic", kOnOff, "italic", b));
  t.push_back(OneOf(W, section, prefix + "alignment", kWordAlign, "alignment", b));
  t.push_back(Range(W, section, prefix + "texture", -12, 1000, "texture", b));
  t.push_back(Range(W, section, prefix + "texture_bgp", -1, 16, "texture_bgp", b));
  t.push_back(Range(W, section, prefix + "texture_fgp", -1, 16, "texture_fgp", b));
  t.push_back(Key(W, section, prefix + "width", KeyForm::kFloatText, "width", b));
  t.push_back(Key(W, section, prefix + "height", KeyForm::kFloatText, "height", b));
}

// Entries are appended in a fixed order, and FindCriteriaKey depends on it. The first entry whose
// pattern matches is kept, unless a later entry with a literal key matches too.
std::vector<CriteriaKey> BuildTable() {
  std::vector<CriteriaKey> t;
  // Shared by the three graders.
  for (CriteriaKind kind : {W, X, F}) {
    // Every kind gets a score total from 1 to 1,000,000 and a [msg] path of up to 260 bytes, which
    // names the feedback text file.
    t.push_back(Range(kind, "score", "all_score", 1, 1000000));
    t.push_back(Key(kind, "msg", "path", KeyForm::kPath, "", 260));
  }

  // Word: the document and its paragraphs.
  t.push_back(OneOf(W, "paragraph", "title", "0,1"));
  t.push_back(Range(W, "paragraph", "num", 0, 10000));
  // "p#" matches "p1", "p2" and so on; its value is the paragraph's text, read into 64 bytes.
  t.push_back(Key(W, "paragraph", "p#", KeyForm::kText, "", 64));
  t.push_back(Key(W, "paragraph", "score_num", KeyForm::kPoints, "", 20));
  const int b = 20;
  // Each numbered paragraph also has a section of its own named by the same pattern, which holds
  // that paragraph's properties and scores.
  const char* p = "p#";
  t.push_back(Size(W, p, "size", "size", b));
  t.push_back(Key(W, p, "fontname", KeyForm::kText, "font", b));
  t.push_back(Key(W, p, "color", KeyForm::kColorText, "color", b));
  for (const char* k : {"leftindent", "rightindent"}) t.push_back(Key(W, p, k, KeyForm::kFloatText, k, b));
  t.push_back(Key(W, p, "linespace", KeyForm::kFloatText, "space", b));
  t.push_back(Key(W, p, "spaceafter", KeyForm::kFloatText, "space", b));
  t.push_back(Key(W, p, "spacebefore", KeyForm::kFloatText, "", b));
  t.push_back(Key(W, p, "kerning", KeyForm::kFloatText, "kerning", b));
  t.push_back(Key(W, p, "spacing", KeyForm::kFloatText, "spacing", b));
  t.push_back(Key(W, p, "firstlineindent", KeyForm::kFloatText, "indent", b));
  t.push_back(Key(W, p, "token", KeyForm::kText, "", b));
  for (const char* k : {"pwidth", "pheight", "pbrightless"}) t.push_back(Key(W, p, k, KeyForm::kFloatText, "picture", b));
  t.push_back(OneOf(W, p, "alignment", kWordAlign, "align"));
  t.push_back(OneOf(W, p, "italic", kOnOff, "italic"));
  t.push_back(OneOf(W, p, "bold", kOnOff, "bold"));
  t.push_back(OneOf(W, p, "emboss", kOnOff, "emboss"));
  t.push_back(Range(W, p, "texture", -12, 1000, "texture"));
  t.push_back(Range(W, p, "texture_bgp", -1, 16, "texture_bgp"));
  t.push_back(Range(W, p, "texture_fgp", -1, 16, "texture_bgp"));
  t.push_back(Range(W, p, "scaling", 1, 600, "scaling"));
  t.push_back(Range(W, p, "underline", 0, 55, "underline"));
  // kAnyInt for both bounds: any integer is accepted.
  t.push_back(Range(W, p, "picture", kAnyInt, kAnyInt, "picture"));
  t.push_back(Range(W, p, "itemindex", 0, 10000, "picture"));
  t.push_back(Range(W, p, "tokennumber", 0, 1000000));
  t.push_back(Range(W, p, "wcount", 0, 1000000));
  for (const char* k : {"score_size", "score_kerning", "score_spacing", "score_fontname", "score_emboss",
                        "score_color", "score_leftindent", "score_rightindent", "score_alignment",
                        "score_spaceafter", "score_linespace", "score_firstlineindent", "score_wcount",
                        "score_scaling", "score_underline", "score_texture", "score_texture_bgp",
                        "score_texture_fgp", "score_bold", "score_italic", "score_tokennumber", "score_itenindex",
                        "score_pheight"})
    t.push_back(Key(W, p, k, KeyForm::kPoints, "", b));

  // Word: the first table.
  t.push_back(Range(W, "table", "column", 1, 63));
  t.push_back(Range(W, "table", "row", 1, 32767));
  t.push_back(Range(W, "table", "b_color", 0, 16));
  t.push_back(OneOf(W, "table", "b_width", kWordLineWidths));
  for (const char* k : {"score_column", "score_row", "score_color", "score_width"})
    t.push_back(Key(W, "table", k, KeyForm::kPoints, "", b));
  // The [row] and [column] sections each hold a number list to check, a score per number
  // ("#_score") and the cell keys prefixed "#_", such as "2_text".
  for (const char* s : {"row", "column"}) {
    t.push_back(Key(W, s, "check", KeyForm::kNumberList, "", 20));
    t.push_back(Key(W, s, "#_score", KeyForm::kPoints, "", 20));
    AddWordCellKeys(t, s, "#_");
  }
  // [cell] check lists row-column items such as 2-3; each item's properties lie in a section
  // matching "rc#-#", such as rc2-3, whose cell keys have no prefix.
  t.push_back(Key(W, "cell", "check", KeyForm::kCellList, "", 200));
  AddWordCellKeys(t, "rc#-#", "");
  // One score key per property, such as "score_bold"; the property list matches the keys
  // AddWordCellKeys adds.
  for (const std::string& property : WordCellProperties())
    t.push_back(Key(W, "rc#-#", "score_" + property, KeyForm::kPoints, "", 20));

  // Excel.
  const int x = 128;
  for (const char* k : {"title", "insert", "content", "border", "chart"}) {
    static const char* const kSwitchFeedback[] = {"", "", "content", "", "chart"};
    // The feedback key of each switch is found by its position among the same five names, so only
    // "content" and "chart" report with a key. The order of the names here and in kSwitchFeedback
    // must agree.
    int i = 0;
    for (const char* n : {"title", "insert", "content", "border", "chart"}) {
      if (std::string(n) == k) break;
      ++i;
    }
    t.push_back(OneOf(X, "items", k, "0,1", kSwitchFeedback[i]));
  }
  // The upper bounds are Excel's sheet limits: 1,048,576 rows and 16,384 columns.
  t.push_back(Range(X, "gloal", "row", 1, 1048576));
  t.push_back(Range(X, "gloal", "col", 1, 16384));
  for (const char* s : {"title", "insert"}) {
    t.push_back(Range(X, s, "row_num", 1, 1048576));
    t.push_back(Range(X, s, "col_num", 1, 16384));
    t.push_back(OneOf(X, s, "merge", kOnOff, "cell_merge"));
    t.push_back(Range(X, s, "merge_num", 1, 16384, "cell_merge"));
    // In [title] the text reports with the "title" feedback key, and in [insert] with "content".
    t.push_back(Key(X, s, "content", KeyForm::kText, std::string(s) == "title" ? "title" : "content", x));
    t.push_back(OneOf(X, s, "align", kExcelAlign, "align"));
    t.push_back(Key(X, s, "font", KeyForm::kText, "font", x));
    t.push_back(Key(X, s, "color", KeyForm::kColorText, "color", x));
    t.push_back(Range(X, s, "size", 1, 409, "size"));
    t.push_back(OneOf(X, s, "bold", kOnOff, "bold"));
    t.push_back(OneOf(X, s, "italic", kOnOff, "italic"));
  }
  t.push_back(OneOf(X, "title", "v_align", kExcelVAlign, "v_align"));
  t.push_back(OneOf(X, "title", "underline", kExcelUnderline, "underline"));
  t.push_back(Key(X, "insert", "msg", KeyForm::kText, "", x));

  const char* c = "content";
  t.push_back(Range(X, c, "start", 1, 1048576));
  t.push_back(Range(X, c, "end", 1, 1048576));
  // Content columns range only over the 26 single letters, A to Z.
  t.push_back(Range(X, c, "col_start", 1, 26));
  t.push_back(Range(X, c, "col_end", 1, 26));
  // "$" matches a cell name such as B5. The format keys below come in two sets, unprefixed and
  // with a "$_" prefix, and the two sets have the same forms and limits.
  t.push_back(Key(X, c, "$", KeyForm::kText, "content", x));
  for (const std::string& prefix : {std::string(), std::string("$_")}) {
    t.push_back(Key(X, c, prefix + "color", KeyForm::kColorText, "color", x));
    t.push_back(OneOf(X, c, prefix + "bold", kOnOff, "bold", x));
    t.push_back(Key(X, c, prefix + "font", KeyForm::kText, "font", x));
    t.push_back(Range(X, c, prefix + "size", 1, 409, "size", x));
    t.push_back(OneOf(X, c, prefix + "align", kExcelAlign, "align", x));
    t.push_back(OneOf(X, c, prefix + "italic", kOnOff, "italic", x));
  }
  t.push_back(Key(X, c, "exception", KeyForm::kCellNames, "", 1024));
  t.push_back(Key(X, c, "border_color", KeyForm::kColorText, "color", x));
  t.push_back(OneOf(X, c, "width", kExcelWeight, "width"));
  t.push_back(OneOf(X, c, "line_style", kExcelLineStyle, "line_style"));
  // "@" is one letter, so this matches keys such as "B_width".
  t.push_back(Key(X, c, "@_width", KeyForm::kFloatText, "width", x));
  t.push_back(Key(X, c, "exception_row", KeyForm::kNumberList, "", x));
  // Keys such as "row_3_colorindex" and "row_3_pattern", each limited to its own integer range.
  t.push_back(Range(X, c, "row_#_colorindex", -4142, 56, "", x));
  t.push_back(Range(X, c, "row_#_pattern", -4166, 18, "", x));
  t.push_back(Range(X, "delete", "row", 1, 26));
  t.push_back(Key(X, "delete", "content", KeyForm::kText, "", x));

  t.push_back(Key(X, "border", "start", KeyForm::kCellName, "", x));
  t.push_back(Key(X, "border", "end", KeyForm::kCellName, "", x));
  t.push_back(Key(X, "border", "color", KeyForm::kColorText, "color", x));
  t.push_back(OneOf(X, "border", "width", kExcelWeight, "width"));
  t.push_back(OneOf(X, "border", "line_style", kExcelLineStyle, "line_style"));

  t.push_back(OneOf(X, "chart", "type", kChartTypes, "type"));
  t.push_back(Range(X, "chart", "series_num", 0, 255));
  t.push_back(Key(X, "chart", "series_#", KeyForm::kText, "chart", x));
  t.push_back(Key(X, "chart", "series_formula_#", KeyForm::kText, "content", x));
  t.push_back(OneOf(X, "chart", "data_label", "0,1", "data_label"));
  t.push_back(OneOf(X, "chart", "has_legend", "0,1", "legend"));
  t.push_back(OneOf(X, "chart", "data_table", "0,1", "data_table"));
  t.push_back(Key(X, "chart", "title", KeyForm::kText, "title", x));

  for (const char* k : {"gloal_row", "gloal_col", "title", "title_merge", "title_content", "title_align",
                        "title_v_align", "title_font", "title_color", "title_size", "title_bold", "title_italic",
                        "title_underline", "insert", "insert_content", "insert_merge", "insert_align", "insert_font",
                        "insert_size", "insert_color", "insert_italic", "insert_bold", "content_content",
                        "content_format", "content_format_exception", "content_exception", "content_exception_row",
                        "content_border", "content_width", "content_delete", "border", "chart_data_label",
                        "chart_content", "chart_has_legend", "chart_data_table", "chart_title"})
    t.push_back(Key(X, "score", k, KeyForm::kPoints));

  // Windows operations.
  t.push_back(Key(F, "todo", "item", KeyForm::kNames, "", 256));
  // t.back() is the entry just pushed. Its allowed list names the operations that the item list
  // may contain.
  t.back().allowed = "if_exist,move,shortcut,delete,attr,content";
  for (const char* s : {"if_exist", "move", "shortcut", "delete", "content"}) t.push_back(Range(F, s, "num", 0, 100000));
  // A list of paths, so it gets a larger buffer (1040 bytes) than a single path (260).
  t.push_back(Key(F, "if_exist", "item_#", KeyForm::kPathList, "exist", 1040));
  t.push_back(Key(F, "move", "src_#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "move", "target_#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "shortcut", "shortcut_#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "shortcut", "target_#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "delete", "item_#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "attr", "items", KeyForm::kNames, "", 256));
  t.back().allowed = "hide,system,readonly,archive";
  for (const char* k : {"hide", "system", "readonly", "archive"}) {
    // Each attribute has a path list under [attr] and a score key "attr_" followed by its name,
    // such as "attr_hide".
    t.push_back(Key(F, "attr", k, KeyForm::kPathList, k, 1040));
    t.push_back(Key(F, "score", std::string("attr_") + k, KeyForm::kPoints));
  }
  t.push_back(Key(F, "content", "fn#", KeyForm::kPath, "", 260));
  t.push_back(Key(F, "content", "content#", KeyForm::kText, "content", 1024));
  for (const char* k : {"if_exist_item_#", "move_src_#", "move", "shortcut_#", "shortcut", "delete_item_#", "attr",
                        "content_fn#"})
    t.push_back(Key(F, "score", k, KeyForm::kPoints));
  return t;
}

// The cast to unsigned char keeps bytes above 127 in the range std::isalpha and std::isdigit
// accept.
bool IsLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }
bool IsDigit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }

// Compares pattern p with s one pattern character at a time, recursing on the rest of both. "#"
// takes one or more digits, "$" one to three letters followed by one or more digits, "@" exactly
// one letter, and any other character one equal character regardless of case.
bool Match(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  char head = p[0];
  if (head == '#' || head == '$') {
    size_t i = 0;
    if (head == '$') {
      while (i < s.size() && IsLetter(s[i])) ++i;
      // One to three letters: "B5" and "XFD10" pass, while "5" and "ABCD5" fail.
      if (i == 0 || i > 3) return false;
    }
    size_t digits = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    // At least one digit must follow, for "#" directly or after the letters of "$".
    if (i == digits) return false;
    // Digits are taken greedily; a pattern never has a digit right after a number.
    return Match(p.substr(1), s.substr(i));
  }
  if (head == '@') return !s.empty() && IsLetter(s[0]) && Match(p.substr(1), s.substr(1));
  // A literal pattern character needs a character of s equal to it when both are lower-cased;
  // running out of s fails.
  if (s.empty() || std::tolower(static_cast<unsigned char>(head)) != std::tolower(static_cast<unsigned char>(s[0])))
    return false;
  return Match(p.substr(1), s.substr(1));
}

// Optimal string alignment distance: edits, with a swap of two neighbours counting one.
size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. The first
  // row and column count pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of two neighbours costs one edit, so "szie" to "size" is 1, where plain edits would
      // count 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// `name` with its numbers written as "#" (lower case), and the numbers themselves.
std::string Shape(std::string_view name, std::vector<std::string>* numbers) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    if (IsDigit(name[i])) {
      size_t j = i;
      while (j < name.size() && IsDigit(name[j])) ++j;
      numbers->emplace_back(name.substr(i, j - i));
      out += '#';
      i = j;
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
      ++i;
    }
  }
  return out;
}

std::string Nearest(const std::vector<std::string>& patterns, std::string_view name) {
  std::vector<std::string> numbers;
  std::string shape = Shape(name, &numbers);
  std::string best;
  // A suggestion must be within max(2, shape length / 3) edits; starting one above that limit lets
  // a distance equal to it still win. With "q12", the shape is "q#", the limit is 2 and "p#" is at
  // distance 1, so the suggestion is "p12".
  size_t best_distance = std::max<size_t>(2, shape.size() / 3) + 1;
  for (const std::string& pattern : patterns) {
    // Patterns with "@" or "$" are skipped, so they are never suggested.
    if (pattern.find_first_of("@$") != std::string::npos) continue;  // never a useful suggestion
    size_t d = Distance(shape, pattern);
    // Strictly less, so among equally near patterns the first in table order is kept. If none is
    // near enough, best stays empty and so does the result.
    if (d < best_distance) {
      best_distance = d;
      best = pattern;
    }
  }
  // Put the numbers of the name back in place of the pattern's "#".
  std::string out;
  size_t n = 0;
  for (char ch : best) {
    // The name's numbers fill the "#" places in order. Each extra "#" gets "1", and numbers beyond
    // the pattern's "#" count are dropped.
    if (ch == '#') out += n < numbers.size() ? numbers[n++] : "1";
    else out += ch;
  }
  return out;
}

}  // namespace

// The same twelve properties that AddWordCellKeys adds, because BuildTable adds a "score_" key for
// each of them.
const std::vector<std::string>& WordCellProperties() {
  static const std::vector<std::string> kProperties = {"alignment", "bold",    "color",   "height",
                                                       "italic",    "name",    "size",    "text",
                                                       "texture",   "texture_bgp", "texture_fgp", "width"};
  return kProperties;
}

const std::vector<CriteriaKey>& CriteriaKeys() {
  // A function-local static is initialized once, even if the first calls come at the same time,
  // and lives for the rest of the program.
  static const std::vector<CriteriaKey> kTable = BuildTable();
  return kTable;
}

bool MatchesKeyPattern(std::string_view pattern, std::string_view name) { return Match(pattern, name); }

const CriteriaKey* FindCriteriaKey(CriteriaKind kind, std::string_view section, std::string_view key,
                                   bool* section_known) {
  // Set to true once any entry of this kind has a section pattern matching `section`, whether or
  // not its key matches.
  if (section_known) *section_known = false;
  const CriteriaKey* found = nullptr;
  for (const CriteriaKey& k : CriteriaKeys()) {
    if (k.kind != kind || !Match(k.section, section)) continue;
    if (section_known) *section_known = true;
    // A literal key wins over a pattern (content "start" over the cell-name pattern).
    if (Match(k.key, key) && (!found || k.key.find_first_of("#@$") == std::string::npos)) found = &k;
  }
  // nullptr when no key matches, even where section_known was set to true.
  return found;
}

std::string NearestSection(CriteriaKind kind, std::string_view name) {
  std::vector<std::string> sections;
  // Each section pattern of this kind appears once, in table order, so ties in Nearest go to the
  // section listed first.
  for (const CriteriaKey& k : CriteriaKeys())
    if (k.kind == kind && std::find(sections.begin(), sections.end(), k.section) == sections.end())
      sections.push_back(k.section);
  return Nearest(sections, name);
}

std::string NearestKey(CriteriaKind kind, std::string_view section, std::string_view name) {
  std::vector<std::string> keys;
  for (const CriteriaKey& k : CriteriaKeys())
    if (k.kind == kind && Match(k.section, section)) keys.push_back(k.key);
  return Nearest(keys, name);
}
