// The table: one pass over a block of cells testing texts, the common format and its exceptions, the
// lines above rows and left of columns, column widths, row shading and a row that must be gone.
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/fixed_texts.h"
#include "common/plain_decimal.h"
#include "common/text.h"
#include "common/split.h"
#include "graders/criteria.h"
#include "graders/excel/excel_checks.h"

namespace {

// The format attributes in the order cells are tested.
enum Attribute { kColor, kBold, kFont, kSize, kAlign, kItalic, kAttributeCount };
constexpr const char* kAttributeKeys[kAttributeCount] = {"color", "bold", "font", "size", "align", "italic"};
// The order of the row fragments.
constexpr Attribute kFragmentOrder[kAttributeCount] = {kSize, kColor, kBold, kItalic, kFont, kAlign};

using Format = std::array<std::string, kAttributeCount>;  // "" = attribute not tested

// Whether "%d" of `value` is `expected`, written in a buffer of its own: every tested cell is
// compared so.
bool IntTextIs(int value, std::string_view expected) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  return expected == std::string_view(text, static_cast<std::size_t>(end - text));
}

// Whether a cell's value of attribute `a`, in the text form the criteria use, is `expected`.
bool CellAttributeIs(const ExcelWorksheet& sheet, const CellArea& cell, const ExcelFont& font, int a,
                     std::string_view expected) {
  switch (a) {
    case kColor: return ColorText(font.color) == expected;
    case kBold: return IntTextIs(Bool16(font.bold), expected);
    case kFont: return font.name ? *font.name == expected : expected.empty();
    case kSize: return IntTextIs(TruncatedSize(font.size), expected);
    case kAlign: return IntTextIs(sheet.horizontalAlignment(cell).value_or(0), expected);
    default: return IntTextIs(Bool16(font.italic), expected);
  }
}

// "%c%d" of a column letter and a row in a buffer of the caller's, for the names formed for every
// row and cell: no allocation.
class CellKey {
 public:
  std::string_view format(char letter, int row) {
    text_[0] = letter;
    auto [end, error] = std::to_chars(text_ + 1, text_ + sizeof text_, row);
    return error == std::errc() ? std::string_view(text_, static_cast<std::size_t>(end - text_)) : std::string_view();
  }

 private:
  char text_[16];
};

// The expected texts of a block of cells, read in one pass over the section's lines: a key names a
// cell as its column letter and row ("B7", the letter without regard to case) and the first line of
// a name is the one a lookup would give. Only blocks within columns A to Z and of a size near the
// section's are read so; for others `ready` stays false and the caller looks names up.
class BlockTexts {
 public:
  BlockTexts(const IniSnapshot::Section& section, int first_row, int last_row, int first_col, int last_col)
      : first_row_(first_row), first_col_(first_col), columns_(last_col - first_col + 1) {
    long long cells = (static_cast<long long>(last_row) - first_row + 1) * columns_;
    if (first_col < 1 || last_col > 26 || cells <= 0 || cells > kMaxCells) return;
    texts_.resize(static_cast<std::size_t>(cells));
    found_.resize(static_cast<std::size_t>(cells));
    section.forEachEntry([&](std::string_view key, std::string_view value) {
      if (key.size() < 2) return;
      char letter = key[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      int col = letter - 'A' + 1;
      if (col < first_col || col > last_col) return;
      // Only the form the grader writes names in.
      std::optional<int> row = ParsePlainInt(std::string_view(key.data() + 1, key.size() - 1));
      if (!row || *row < first_row || *row > last_row) return;
      std::size_t at = index(*row, col);
      if (found_[at]) return;
      found_[at] = true;
      texts_[at] = std::string_view(value.data(), std::min<std::size_t>(value.size(), kExcelTextBuffer - 1));
    });
    ready_ = true;
  }
  bool ready() const { return ready_; }
  std::string_view text(int row, int col) const { return texts_[index(row, col)]; }

 private:
  static constexpr long long kMaxCells = 1 << 22;
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row - first_row_) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(col - first_col_);
  }

  int first_row_, first_col_, columns_;
  std::vector<std::string_view> texts_;
  std::vector<bool> found_;
  bool ready_ = false;
};

}  // namespace

void GradeTableContent(ExcelGrading& g) {
  const ExcelWorksheet& sheet = g.sheet;
  int start = g.readInt("content", "start"), end = g.readInt("content", "end");
  int col_start = g.readInt("content", "col_start"), col_end = g.readInt("content", "col_end");
  if (end < start || col_end < col_start) return;

  Format common;
  std::vector<int> common_tested;  // the attributes of the common format, in test order
  for (int a = 0; a < kAttributeCount; ++a) {
    common[a] = g.readText("content", kAttributeKeys[a]);
    if (!common[a].empty()) common_tested.push_back(a);
  }
  const std::vector<int> every_attribute = {kColor, kBold, kFont, kSize, kAlign, kItalic};
  bool any_common = !common_tested.empty();
  bool content_ok = true;
  bool format_ok = any_common;

  std::string border_color = g.readText("content", "border_color");
  int width = g.readInt("content", "width");
  int line_style = g.readInt("content", "line_style");
  bool style_on = line_style != kExcelAbsent, weight_on = width != kExcelAbsent, color_on = !border_color.empty();

  std::map<std::string, int> exceptions = SplitToSet(g.readText("content", "exception", kExceptionBuffer), ",");
  bool exception_failed = exceptions.empty();
  std::map<std::string, Format> own;  // each exception cell's own format
  for (const auto& [name, unused] : exceptions) {
    Format f;
    for (int a = 0; a < kAttributeCount; ++a)
      f[a] = g.readText("content", StrPrintf("%s_%s", name.c_str(), kAttributeKeys[a]).c_str());
    own[name] = f;
  }
  std::map<std::string, int> shaded_rows = SplitToSet(g.readText("content", "exception_row"), ",");
  bool shading_failed = shaded_rows.empty();

  const char last_letter = static_cast<char>(static_cast<unsigned>(col_end) + 64u);
  int delete_col = g.readInt("delete", "row");
  bool delete_pending = delete_col > 0;
  std::string delete_text;
  if (delete_pending) delete_text = std::string(TrimBlanks(g.readText("delete", "content")));

  std::set<char> width_failed;
  std::array<std::optional<std::string>, 256> expected_widths;  // by column letter
  bool first_row = true;
  const std::string& border_prefix = FixedText(TextId::kExcelContentBorder);
  const IniSnapshot::Section content = g.criteria.section("content");  // read for every cell
  const BlockTexts expected_texts(content, start, end, col_start, col_end);

  CellKey cell_key, first_name, last_name;
  const NumberedText row_head(FixedText(TextId::kExcelRowHead));
  std::string text_room;  // a cell's text or font where the sheet does not hold it as shown
  ExcelFont font_room;
  // A font the sheet holds serves every cell of its format, at one address that holds while the
  // sheet does: the common format's font attributes are compared once per such font.
  const ExcelFont* compared_font = nullptr;
  std::array<std::optional<bool>, kAttributeCount> compared{};
  for (int r = start; r <= end; ++r) {
    // The row from column A to the last column of the block (a range Excel refuses ends the call).
    // The line above it is read only while a border check is still open: most criteria ask for none.
    CellArea row_range = sheet.range(first_name.format('A', r), last_name.format(last_letter, r));
    if (style_on || weight_on || color_on) {
      ExcelBorder top = sheet.border(row_range, kEdgeTop);
      if (style_on && top.line_style.value_or(0) != line_style) {
        style_on = false;
        g.fragment(border_prefix, "line_style");
      }
      if (weight_on && top.weight.value_or(0) != width) {
        weight_on = false;
        g.fragment(border_prefix, "width");
      }
      if (color_on && ColorText(top.color) != border_color) {
        color_on = false;
        g.fragment(border_prefix, "color");
      }
    }

    // Shading of the listed rows.
    std::string row_text = shaded_rows.empty() ? std::string() : std::to_string(r);
    if (!shaded_rows.empty() && shaded_rows.count(row_text)) {
      ExcelInterior interior = sheet.interior(row_range);
      std::string row_name = FixedText(TextId::kExcelRowOpen) + row_text + FixedText(TextId::kExcelRowClose);
      std::string index = g.readText("content", StrPrintf("row_%d_colorindex", r).c_str());
      if (!index.empty() && StrPrintf("%d", interior.color_index.value_or(0)) != index) {
        shading_failed = true;
        AppendFragment(g.feedback, row_name, FixedText(TextId::kExcelShadingColorWrong));
      }
      std::string pattern = g.readText("content", StrPrintf("row_%d_pattern", r).c_str());
      if (!pattern.empty() && StrPrintf("%d", interior.pattern.value_or(0)) != pattern) {
        shading_failed = true;
        AppendFragment(g.feedback, row_name, FixedText(TextId::kExcelShadingPatternWrong));
      }
    }

    std::array<bool, kAttributeCount> row_flags{};
    bool cause = false;
    std::string cause_cell;
    for (int c = col_start; c <= col_end; ++c) {
      const char letter = static_cast<char>(static_cast<unsigned>(c) + 64u);
      if (first_row) {
        // The line left of the column, from the row above the block down to its last row; a
        // mismatch costs the border points without a fragment of its own. The range is formed
        // (and may be refused) whether or not a border check is still open.
        CellArea column_range = sheet.range(first_name.format(letter, r - 1 < 1 ? 1 : r - 1), last_name.format(letter, end));
        if (style_on || weight_on || color_on) {
          ExcelBorder left = sheet.border(column_range, kEdgeLeft);
          if (color_on && ColorText(left.color) != border_color) color_on = false;
          if (style_on && left.line_style.value_or(0) != line_style) style_on = false;
          if (weight_on && left.weight.value_or(0) != width) weight_on = false;
        }
      }
      // Cells.Item(r, c): an address outside the grid is refused by the ranges above and again when
      // the cell's text is read below.
      const CellArea cell{r, c, r, c};

      // The criteria file does not change during the call: each column's key is read once.
      std::optional<std::string>& known = expected_widths[static_cast<unsigned char>(letter)];
      if (!known) known = g.readText("content", StrPrintf("%c_width", letter).c_str());
      const std::string& expected_width = *known;
      if (!expected_width.empty() && !width_failed.count(letter) &&
          StrPrintf("%f", sheet.width(cell)) != expected_width) {
        width_failed.insert(letter);
        AppendFragment(g.feedback, std::string(1, letter) + FixedText(TextId::kExcelColumn), g.text("width"));
      }

      const std::string_view text = TrimBlanks(sheet.cellText(r, c, text_room));

      if (delete_pending && c == delete_col && text == delete_text) {
        delete_pending = false;
        AppendFragment(g.feedback, FixedText(TextId::kExcelRowNotDeleted));
      }

      // The cell's name is formed only where it is needed.
      auto name = [&] { return cell_key.format(letter, r); };
      std::string_view expected =
          TrimBlanks(expected_texts.ready() ? expected_texts.text(r, c) : content.view(name(), kExcelTextBuffer));
      if (content_ok && expected != text) content_ok = false;

      auto exception = exceptions.empty() ? exceptions.end() : exceptions.find(std::string(name()));
      bool is_exception = exception != exceptions.end();
      if (text.empty()) {
        if (!expected.empty()) {
          cause = true;
          cause_cell = name();
          AppendFragment(g.feedback, FixedText(TextId::kExcelTable) + cause_cell, FixedText(TextId::kExcelNoContent));
          row_flags.fill(true);
          if (is_exception) exception_failed = true;
          else format_ok = false;
        }
        continue;
      }
      // Only the attributes that are tested are read from the cell.
      const Format* own_format = is_exception ? &own[exception->first] : nullptr;
      const ExcelFont* font = nullptr;
      for (int a : own_format ? every_attribute : common_tested) {
        const std::string* expected_value = nullptr;
        if (own_format) {
          if (!(*own_format)[a].empty()) expected_value = &(*own_format)[a];
        } else if (!row_flags[a] && !common[a].empty()) {
          expected_value = &common[a];
        }
        if (!expected_value) continue;
        if (!font) font = &sheet.cellFont(r, c, font_room);
        bool matches;
        if (own_format || a == kAlign || font == &font_room) {
          matches = CellAttributeIs(sheet, cell, *font, a, *expected_value);
        } else {
          if (font != compared_font) {
            compared_font = font;
            compared.fill(std::nullopt);
          }
          std::optional<bool>& known = compared[static_cast<std::size_t>(a)];
          if (!known) known = CellAttributeIs(sheet, cell, *font, a, *expected_value);
          matches = *known;
        }
        if (matches) continue;
        if (own_format) {
          exception_failed = true;
        } else {
          format_ok = false;
          row_flags[a] = true;
        }
      }
    }
    first_row = false;

    // The row's head is formed only for a row that has a fragment.
    std::string head;
    for (Attribute a : kFragmentOrder) {
      if (!row_flags[a] || common[a].empty()) continue;
      if (head.empty()) {
        head = row_head(r);
        if (cause) head += FixedText(TextId::kExcelBecauseTable) + cause_cell + FixedText(TextId::kExcelEmptyResult);
      }
      g.fragment(head, kAttributeKeys[a]);
    }
  }

  if (delete_col > 0 && delete_pending) g.addPoints("content_delete");
  if (!exception_failed) g.addPoints("content_exception");
  if (!shading_failed) g.addPoints("content_exception_row");
  if (format_ok) {
    g.addPoints("content_format");
    if (!exception_failed) g.addPoints("content_format_exception");
  }
  if (content_ok) g.addPoints("content_content");
  else g.fragment(FixedText(TextId::kExcelTable), "content");
  if (style_on && color_on && weight_on) g.addPoints("content_border");
  if (width_failed.empty()) g.addPoints("content_width");
}
