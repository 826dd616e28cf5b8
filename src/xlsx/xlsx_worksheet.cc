#include "xlsx/xlsx_worksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/automation_error.h"
#include "common/plain_decimal.h"
#include "common/text.h"
#include "xlsx/cell_reference.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/number_format.h"
#include "ooxml/xml_util.h"

namespace {

// Above this many cells a range is judged from its existing cells and the row and column formats
// instead of cell by cell, so that a range such as A1:XFD1048576 costs what the file holds.
constexpr long long kCellByCellLimit = 1 << 16;
constexpr size_t kMaxMerges = 100000;
constexpr size_t kMaxColumnRecords = kMaxSheetColumns;

// XlHAlign: general 1, left -4131, center -4108, right -4152, fill 5, justify -4130,
// centerContinuous 7 (xlCenterAcrossSelection), distributed -4117 (VBA reference XlHAlign).
int HorizontalConstant(const std::string& h) {
  if (h == "left") return -4131;
  if (h == "center") return -4108;
  if (h == "right") return -4152;
  if (h == "fill") return 5;
  if (h == "justify") return -4130;
  if (h == "centerContinuous") return 7;
  if (h == "distributed") return -4117;
  return 1;  // general, and no alignment element
}

// XlVAlign: top -4160, center -4108, bottom -4107 (the default), justify -4130, distributed -4117.
int VerticalConstant(const std::string& v) {
  if (v == "top") return -4160;
  if (v == "center") return -4108;
  if (v == "justify") return -4130;
  if (v == "distributed") return -4117;
  return -4107;
}

// XlUnderlineStyle: none -4142, single 2, double -4119, singleAccounting 4, doubleAccounting 5.
int UnderlineConstant(const std::string& u) {
  if (u.empty()) return -4142;
  if (u == "double") return -4119;
  if (u == "singleAccounting") return 4;
  if (u == "doubleAccounting") return 5;
  return 2;
}

// XlLineStyle and XlBorderWeight of a border style (VBA reference XlLineStyle, XlBorderWeight; the
// pairs are those Excel reports for each style of its border dialog: hair is a continuous line of
// weight xlHairline, double has weight xlThick). No line: xlLineStyleNone with weight xlThin.
struct LineConstants {
  int line_style, weight;
};
LineConstants LineOf(const std::string& style) {
  static const struct {
    const char* name;
    LineConstants c;
  } kTable[] = {{"thin", {1, 2}},           {"medium", {1, -4138}},          {"thick", {1, 4}},
                {"hair", {1, 1}},           {"dotted", {-4118, 2}},          {"double", {-4119, 4}},
                {"dashed", {-4115, 2}},     {"mediumDashed", {-4115, -4138}}, {"dashDot", {4, 2}},
                {"mediumDashDot", {4, -4138}}, {"dashDotDot", {5, 2}},       {"mediumDashDotDot", {5, -4138}},
                {"slantDashDot", {13, -4138}}};
  for (const auto& row : kTable)
    if (style == row.name) return row.c;
  return {-4142, 2};
}

// Where a cell's side and its neighbour's facing side are both drawn, the stronger line shows
// (Excel's precedence, weakest first); on a tie the darker colour wins.
int LineRank(const std::string& style) {
  static const char* kOrder[] = {"hair", "dashDotDot", "dashDot", "dotted", "dashed", "thin",
                                 "mediumDashDotDot", "slantDashDot", "mediumDashDot", "mediumDashed",
                                 "medium", "thick", "double"};
  for (int i = 0; i < 13; ++i)
    if (style == kOrder[i]) return i + 1;
  return 0;
}

// XlPattern of a patternType (VBA reference XlPattern; ST_PatternType follows the BIFF codes).
int PatternConstant(const std::string& p) {
  static const struct {
    const char* name;
    int value;
  } kTable[] = {{"solid", 1},           {"mediumGray", -4125},    {"darkGray", -4126},
                {"lightGray", -4124},   {"gray125", 17},          {"gray0625", 18},
                {"darkHorizontal", -4128}, {"darkVertical", -4166}, {"darkDown", -4121},
                {"darkUp", -4162},      {"darkGrid", 9},          {"darkTrellis", 10},
                {"lightHorizontal", 11}, {"lightVertical", 12},   {"lightDown", 13},
                {"lightUp", 14},        {"lightGrid", 15},        {"lightTrellis", 16}};
  for (const auto& row : kTable)
    if (p == row.name) return row.value;
  return -4142;  // none
}

// The widest digit of the fonts exam workbooks use, from the fonts' own metrics
// (tools/measure-digit-widths.py; the Windows fonts measured on their metric-compatible twins).
struct DigitWidth {
  const char* name;
  int advance, units_per_em;
  bool half_width;  // CJK fonts whose Latin glyphs are half an em wide
};
const DigitWidth kDigitWidths[] = {
#include "xlsx/digit_widths.inc"
};

bool SameFontName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const DigitWidth& DigitWidthOf(const std::string& font_name) {
  for (const DigitWidth& w : kDigitWidths)
    if (SameFontName(font_name, w.name)) return w;
  // Fall-back: a name in Chinese characters is taken as a half-width CJK font (宋体); any other as
  // Arial, the font Windows substitutes for a missing sans-serif one.
  bool chinese = false;
  for (unsigned char c : font_name) chinese |= c >= 0x80;
  for (const DigitWidth& w : kDigitWidths)
    if (SameFontName(chinese ? "宋体" : "Arial", w.name)) return w;
  return kDigitWidths[0];
}

// What the model reads of a <c> element, found in one pass over its attributes and one over its
// children (a sheet has one element per cell): the first attribute of each name, the first child
// element of each local name.
struct CellMarkup {
  pugi::xml_attribute reference, style, type;  // r, s, t
  pugi::xml_node value, formula, inline_text;  // v, f, is
};

CellMarkup ReadCellMarkup(pugi::xml_node c) {
  CellMarkup m;
  for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (name[0] == '\0' || name[1] != '\0') continue;
    pugi::xml_attribute* slot = name[0] == 'r' ? &m.reference : name[0] == 's' ? &m.style : name[0] == 't' ? &m.type : nullptr;
    if (slot && !*slot) *slot = a;
  }
  for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    const char* name = XmlLocalName(n.name());
    pugi::xml_node* slot = nullptr;
    if (name[0] == 'v' && name[1] == '\0') slot = &m.value;
    else if (name[0] == 'f' && name[1] == '\0') slot = &m.formula;
    else if (name[0] == 'i' && name[1] == 's' && name[2] == '\0') slot = &m.inline_text;
    if (slot && !*slot) *slot = n;
  }
  return m;
}

}  // namespace

int MaxDigitWidth(const std::string& font_name, double size) {
  // The maximum digit width in pixels at 96 dpi of the Normal style's font, at the font's pixel
  // height (points * 96 / 72, rounded as GDI rounds a point size). Latin fonts: the widest digit
  // advance scaled to that height, cut to whole pixels; this gives Excel's known points Calibri 11
  // -> 7 (the default 8.43-character column is 64 px = 48 pt) and Arial 10 -> 7, and Tahoma 10, not
  // in the table, -> 7 through the Arial fall-back as in Excel. Half-width CJK fonts draw their
  // digits from bitmaps that round up at odd heights: 宋体 11 -> 8 (a Chinese Excel's default column
  // is "8.38 (72 像素)" = 54 pt).
  int em = static_cast<int>(std::lround(size * 96.0 / 72.0));
  if (em <= 0) em = 1;
  const DigitWidth& w = DigitWidthOf(font_name);
  long long scaled = static_cast<long long>(em) * w.advance;
  long long px = w.half_width ? (scaled + w.units_per_em - 1) / w.units_per_em : scaled / w.units_per_em;
  return static_cast<int>(std::max(1LL, px));
}

XlsxWorksheet::XlsxWorksheet(const pugi::xml_document& doc, std::shared_ptr<const XlsxWorkbookParts> parts)
    : parts_(std::move(parts)) {
  pugi::xml_node ws = doc.document_element();
  if (!XmlIs(ws, "worksheet")) throw AutomationError("the workbook is damaged: a sheet part is not a worksheet");
  const XlsxFont& normal = parts_->styles.font(0);
  mdw_ = MaxDigitWidth(normal.name, normal.size);

  if (pugi::xml_node fmt = XmlChild(ws, "sheetFormatPr")) {
    if (pugi::xml_attribute a = fmt.attribute("defaultColWidth")) default_col_width_ = a.as_double(-1);
    if (pugi::xml_attribute a = fmt.attribute("defaultRowHeight"))
      default_row_height_ = std::clamp(a.as_double(kDefaultRowHeight), 0.0, 409.5);
    base_col_width_ = std::clamp(fmt.attribute("baseColWidth").as_int(8), 0, 255);
  }
  XmlForEach(XmlChild(ws, "cols"), "col", [&](pugi::xml_node c) {
    if (columns_.size() >= kMaxColumnRecords) return;
    XlsxColumn col;
    col.min = std::clamp(c.attribute("min").as_int(1), 1, kMaxSheetColumns);
    col.max = std::clamp(c.attribute("max").as_int(col.min), col.min, kMaxSheetColumns);
    if (pugi::xml_attribute w = c.attribute("width")) col.width = std::clamp(w.as_double(), 0.0, 255.0);
    col.hidden = c.attribute("hidden").as_bool();
    col.style = c.attribute("style").as_int();
    columns_.push_back(col);
  });

  // The cells are counted first so that their list is allocated once.
  std::size_t cell_elements = 0;
  for (pugi::xml_node r : XmlChild(ws, "sheetData").children())
    for (pugi::xml_node c = r.first_child(); c && cell_elements <= kXlsxMaxCellRecords; c = c.next_sibling()) ++cell_elements;
  cells_.reserve(std::min(cell_elements, kXlsxMaxCellRecords));

  int row_number = 0;
  std::size_t cell_records = 0;
  XmlForEach(XmlChild(ws, "sheetData"), "row", [&](pugi::xml_node r) {
    row_number = r.attribute("r") ? r.attribute("r").as_int() : row_number + 1;
    if (row_number < 1 || row_number > kMaxSheetRows)
      throw AutomationError("the workbook is damaged: row " + std::to_string(row_number) + " is outside the sheet");
    XlsxRowFormat rf;
    rf.row = row_number;
    rf.style = r.attribute("s").as_int();
    rf.custom_format = r.attribute("customFormat").as_bool();
    rf.hidden = r.attribute("hidden").as_bool();
    if (pugi::xml_attribute ht = r.attribute("ht"))
      heights_.push_back({row_number, std::clamp(ht.as_double(default_row_height_), 0.0, 409.5)});
    if ((rf.custom_format && rf.style != 0) || rf.hidden) rows_.push_back(rf);
    int col_number = 0;
    XmlForEach(r, "c", [&](pugi::xml_node c) {
      if (++cell_records > kXlsxMaxCellRecords) ThrowTooComplex("cells in a sheet", kXlsxMaxCellRecords);
      const CellMarkup m = ReadCellMarkup(c);
      XlsxCell cell;
      cell.row = row_number;
      auto keepText = [&](std::string_view text) {
        cell.text_at = static_cast<uint32_t>(texts_.size());
        cell.text_size = static_cast<uint32_t>(text.size());
        texts_.append(text);
      };
      if (m.reference) {
        int rr = 0, cc = 0;
        if (!ParseCellReference(m.reference.value(), &rr, &cc))
          throw AutomationError(std::string("the workbook is damaged: bad cell reference ") + m.reference.value());
        cell.row = rr;
        col_number = cc;
      } else {
        ++col_number;
      }
      if (col_number > kMaxSheetColumns) throw AutomationError("the workbook is damaged: a cell is outside the sheet");
      cell.col = col_number;
      cell.style = m.style.as_int();
      const std::string_view type = m.type.value();
      const char* value = m.value ? m.value.child_value() : "";
      bool has_value = *value != '\0';
      if (type == "s") {
        if (has_value) {
          long index = std::strtol(value, nullptr, 10);
          if (index < 0 || static_cast<size_t>(index) >= parts_->shared_strings.size())
            throw AutomationError("the workbook is damaged: a cell names a missing shared string");
          cell.kind = XlsxCell::kString;
          cell.shared = static_cast<int32_t>(index);
        }
      } else if (type == "inlineStr") {
        cell.kind = XlsxCell::kString;
        cell.text_at = static_cast<uint32_t>(texts_.size());
        XlsxSharedStrings::appendText(m.inline_text, &texts_);
        cell.text_size = static_cast<uint32_t>(texts_.size() - cell.text_at);
      } else if (type == "str" || type == "d") {
        if (has_value) {
          cell.kind = XlsxCell::kString;
          keepText(value);
        }
      } else if (type == "b") {
        if (has_value) {
          cell.kind = XlsxCell::kBool;
          cell.number = std::strtod(value, nullptr);
        }
      } else if (type == "e") {
        if (has_value) {
          cell.kind = XlsxCell::kError;
          keepText(value);
        }
      } else if (has_value) {
        cell.kind = XlsxCell::kNumber;
        // Most values are plain decimals ("12", "3.5"), read exactly without strtod's machinery.
        if (!ParsePlainDecimal(value, &cell.number)) cell.number = std::strtod(value, nullptr);
        if (!std::isfinite(cell.number)) cell.number = 0;
      }
      // A formula the producer did not calculate (openpyxl writes none) has no result to show: this
      // model does not calculate, so the cell reads as empty.
      if (cell.kind == XlsxCell::kBlank && m.formula) cell.kind = XlsxCell::kUncalculated;
      if (cell.kind != XlsxCell::kBlank || cell.style != 0) cells_.push_back(std::move(cell));
    });
  });
  // Rows and cells normally come in order, each once; otherwise sort, and let a later duplicate win.
  auto before = [](const XlsxCell& a, const XlsxCell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  bool strictly_ordered = std::adjacent_find(cells_.begin(), cells_.end(), [&](const XlsxCell& a, const XlsxCell& b) {
                            return !before(a, b);
                          }) == cells_.end();
  if (!strictly_ordered) {
    std::stable_sort(cells_.begin(), cells_.end(), before);
    std::vector<XlsxCell> unique;
    unique.reserve(cells_.size());
    for (XlsxCell& c : cells_) {
      if (!unique.empty() && unique.back().row == c.row && unique.back().col == c.col) unique.back() = std::move(c);
      else unique.push_back(std::move(c));
    }
    cells_ = std::move(unique);
  }
  row_first_.assign(cells_.empty() ? 0 : static_cast<std::size_t>(cells_.back().row) + 2, 0);
  for (std::size_t r = 0, i = 0; r < row_first_.size(); ++r) {
    while (i < cells_.size() && static_cast<std::size_t>(cells_[i].row) < r) ++i;
    row_first_[r] = static_cast<std::uint32_t>(i);
  }
  std::sort(rows_.begin(), rows_.end(), [](const XlsxRowFormat& a, const XlsxRowFormat& b) { return a.row < b.row; });
  std::stable_sort(heights_.begin(), heights_.end());

  XmlForEach(XmlChild(ws, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
    CellArea a;
    if (merges_.size() < kMaxMerges &&
        ParseAreaReference(m.attribute("ref").value(), &a.first_row, &a.first_col, &a.last_row, &a.last_col))
      merges_.push_back(a);
  });
  // Merged areas sorted by their first row, with the last row any of them reaches so far: the areas
  // across given rows are found by a search and a short walk back instead of a pass over all.
  std::stable_sort(merges_.begin(), merges_.end(),
                   [](const CellArea& a, const CellArea& b) { return a.first_row < b.first_row; });
  merge_reach_.resize(merges_.size());
  for (size_t i = 0, reach = 0; i < merges_.size(); ++i)
    merge_reach_[i] = static_cast<int>(reach = std::max<size_t>(reach, static_cast<size_t>(merges_[i].last_row)));
  if (pugi::xml_node drawing = XmlChild(ws, "drawing")) drawing_id_ = XmlAttr(drawing, "id").value();
}

const XlsxCell* XlsxWorksheet::find(int row, int col) const {
  if (row < 0 || static_cast<std::size_t>(row) + 1 >= row_first_.size()) return nullptr;
  auto first = cells_.begin() + row_first_[static_cast<std::size_t>(row)];
  auto last = cells_.begin() + row_first_[static_cast<std::size_t>(row) + 1];
  // A row without gaps holds the cell at its distance from the row's first cell.
  if (first != last && col >= first->col && col - first->col < last - first && first[col - first->col].col == col)
    return &first[col - first->col];
  auto it = std::lower_bound(first, last, col, [](const XlsxCell& c, int key) { return c.col < key; });
  return it != last && it->col == col ? &*it : nullptr;
}

const XlsxColumn* XlsxWorksheet::column(int col) const {
  for (const XlsxColumn& c : columns_)
    if (col >= c.min && col <= c.max) return &c;
  return nullptr;
}

int XlsxWorksheet::styleAt(int row, int col) const {
  if (const XlsxCell* c = find(row, col)) return c->style;
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const XlsxRowFormat& r, int key) { return r.row < key; });
  if (it != rows_.end() && it->row == row && it->custom_format) return it->style;
  if (const XlsxColumn* c = column(col)) return c->style;
  return 0;
}

template <typename F>
void XlsxWorksheet::forMergesAcross(int first_row, int last_row, F&& use) const {
  auto end = std::upper_bound(merges_.begin(), merges_.end(), last_row,
                              [](int key, const CellArea& m) { return key < m.first_row; });
  for (size_t i = static_cast<size_t>(end - merges_.begin()); i-- > 0 && merge_reach_[i] >= first_row;)
    if (merges_[i].last_row >= first_row && !use(merges_[i])) return;
}

const CellArea* XlsxWorksheet::mergeAreaOf(int row, int col) const {
  const CellArea* found = nullptr;
  forMergesAcross(row, row, [&](const CellArea& m) {
    if (col >= m.first_col && col <= m.last_col) found = &m;
    return found == nullptr;
  });
  return found;
}

// The used range is the bounding box of the used cells ([MS-XLS] 2.4.90, the Dimensions record that
// Excel keeps for UsedRange): cells that hold a value or a formula or carry a format of their own (a
// <c> with a non-zero s), and merged areas. It starts at the first used cell, not at A1. A formatted
// row (s with customFormat) widens only the row span and a formatted column only the column span.
// Two things do not count:
// - the column format of the sheet's last column (XFD), and every column that has the same format:
//   Excel writes such columns for a style given to whole rows or to the whole sheet (split where
//   widths differ), and the used range stays where the cells are (Excel's own dimension record of
//   such sheets, e.g. B2:O61 where columns A to XFD all carry one style, agrees);
// - a row that carries only a height or a hidden flag: it holds no formatting, and the Dimensions
//   record counts cells with data or formatting only.
// The <dimension> hint does not count either. An empty sheet answers A1.
CellArea XlsxWorksheet::usedRange() const {
  int r1 = kMaxSheetRows + 1, r2 = 0, c1 = kMaxSheetColumns + 1, c2 = 0;
  for (const XlsxCell& c : cells_) {
    r1 = std::min(r1, c.row), r2 = std::max(r2, c.row);
    c1 = std::min(c1, c.col), c2 = std::max(c2, c.col);
  }
  for (const CellArea& m : merges_) {
    r1 = std::min(r1, m.first_row), r2 = std::max(r2, m.last_row);
    c1 = std::min(c1, m.first_col), c2 = std::max(c2, m.last_col);
  }
  for (const XlsxRowFormat& r : rows_)
    if (r.custom_format && r.style != 0) r1 = std::min(r1, r.row), r2 = std::max(r2, r.row);
  int sheet_style = 0;
  for (const XlsxColumn& c : columns_)
    if (c.max == kMaxSheetColumns) sheet_style = c.style;
  for (const XlsxColumn& c : columns_)
    if (c.style != 0 && c.style != sheet_style) c1 = std::min(c1, c.min), c2 = std::max(c2, c.max);
  CellArea a;
  if (r2 > 0) a.first_row = r1, a.last_row = r2;
  if (c2 > 0) a.first_col = c1, a.last_col = c2;
  return a;
}

CellArea XlsxWorksheet::range(std::string_view first, std::string_view last) const {
  CellArea a, b;
  if (!ParseCellReference(first, &a.first_row, &a.first_col) || !ParseCellReference(last, &b.first_row, &b.first_col))
    throw AutomationError("Range(\"" + std::string(first) + "\", \"" + std::string(last) +
                          "\"): method Range of object _Worksheet failed");
  CellArea out;
  out.first_row = std::min(a.first_row, b.first_row);
  out.last_row = std::max(a.first_row, b.first_row);
  out.first_col = std::min(a.first_col, b.first_col);
  out.last_col = std::max(a.first_col, b.first_col);
  return out;
}

namespace {

// Kept out of line, so that the check of every cell's address stays small.
[[noreturn]] void ThrowNoSuchCell(int row, int col) {
  throw AutomationError("Cells.Item(" + std::to_string(row) + ", " + std::to_string(col) +
                        "): application-defined or object-defined error");
}

}  // namespace

CellArea XlsxWorksheet::cell(int row, int col) const {
  if (row < 1 || row > kMaxSheetRows || col < 1 || col > kMaxSheetColumns) ThrowNoSuchCell(row, col);
  return {row, col, row, col};
}

// MergeCells: true when every cell of the range lies in a merged area (one cell inside a merge, anchor
// or not, is merged), false when none does, Null when some do.
std::optional<bool> XlsxWorksheet::mergeCells(const CellArea& area) const {
  long long total = static_cast<long long>(area.rowCount()) * area.columnCount();
  long long covered = 0;
  forMergesAcross(area.first_row, area.last_row, [&](const CellArea& m) {
    long long rows = std::min(m.last_row, area.last_row) - std::max(m.first_row, area.first_row) + 1;
    long long cols = std::min(m.last_col, area.last_col) - std::max(m.first_col, area.first_col) + 1;
    if (rows > 0 && cols > 0) covered += rows * cols;
    return true;
  });
  if (covered == 0) return false;
  if (covered >= total) return true;
  return std::nullopt;
}

int XlsxWorksheet::columnPixels(int col) const {
  // Column widths are stored in characters of the maximum digit width, padding included:
  // px = Truncate(((256 * width + Truncate(128 / MDW)) / 256) * MDW) ([MS-OI29500] col width). With no
  // <col>, sheetFormatPr/@defaultColWidth is converted the same way, else baseColWidth characters
  // plus 5 px of padding are rounded up to a multiple of 8 px. A hidden column is 0 wide.
  const XlsxColumn* c = column(col);
  if (c && c->hidden) return 0;
  double width = c && c->width >= 0 ? c->width : default_col_width_;
  if (width < 0) {
    int px = base_col_width_ * mdw_ + 5;
    return (px + 7) / 8 * 8;
  }
  return static_cast<int>(((256.0 * width + std::trunc(128.0 / mdw_)) / 256.0) * mdw_);
}

// Range.RowHeight of one row in points: the row's own height (row/@ht), else the sheet's default
// (sheetFormatPr/@defaultRowHeight, which Excel always writes; 15 points, Calibri 11's row, when
// missing); a hidden row is 0 high.
double XlsxWorksheet::rowHeight(int row) const {
  auto hidden = std::lower_bound(rows_.begin(), rows_.end(), row,
                                 [](const XlsxRowFormat& r, int key) { return r.row < key; });
  if (hidden != rows_.end() && hidden->row == row && hidden->hidden) return 0;
  auto it = std::lower_bound(heights_.begin(), heights_.end(), std::make_pair(row, -1.0));
  if (it != heights_.end() && it->first == row) return it->second;
  return default_row_height_;
}

// The number format code that the cell's format names (built-in ids spelled out).
std::string XlsxWorksheet::numberFormatCode(int row, int col) const {
  auto kept = builtin_formats_.find({row, col});
  if (kept != builtin_formats_.end()) return BuiltinNumberFormat(kept->second);
  const XlsxStyles& styles = parts_->styles;
  return styles.numberFormat(styles.cellFormat(styleAt(row, col)).num_fmt);
}

// Range.Width: the columns' widths in points (px * 72 / 96 on a 96 dpi screen).
double XlsxWorksheet::width(const CellArea& area) const {
  long long px = 0;
  for (int c = area.first_col; c <= area.last_col; ++c) px += columnPixels(c);
  return px * 0.75;
}

std::string XlsxWorksheet::textUtf8(int row, int col) const {
  const XlsxCell* c = find(row, col);
  if (!c) return "";
  switch (c->kind) {
    case XlsxCell::kString: {
      std::string_view text = c->shared >= 0 ? std::string_view(parts_->shared_strings.text(c->shared)) : ownText(*c);
      return FormatCellText(text, numberFormatOf(row, col, c->style), -1);
    }
    case XlsxCell::kBool: return c->number != 0 ? "TRUE" : "FALSE";
    case XlsxCell::kError: return std::string(ownText(*c));
    case XlsxCell::kNumber: {
      // Numbers are shaped to the room of the cell: its column, or all columns of the merged area it
      // anchors, less 5 px of padding, in digit widths.
      int px = 0;
      const CellArea* m = mergeAreaOf(row, col);
      if (m && m->first_row == row && m->first_col == col) {
        for (int cc = m->first_col; cc <= m->last_col; ++cc) px += columnPixels(cc);
      } else {
        px = columnPixels(col);
      }
      // A hidden column shows nothing, so nothing constrains its text: it reads as if unlimited.
      double available = px == 0 ? -1 : std::max(0.0, (px - 5.0) / mdw_);
      return FormatCellNumber(c->number, numberFormatOf(row, col, c->style), parts_->date1904, available);
    }
    default: return "";
  }
}

// Range.Text: the shown text of one cell; for several cells the common text when every cell shows
// the same text in the same format, else Null.
std::optional<std::string> XlsxWorksheet::text(const CellArea& area) const {
  if (area.isSingleCell()) {
    std::string shown = textUtf8(area.first_row, area.first_col);
    if (IsAscii(shown)) return shown;  // the same in GBK
    return toGbk(std::move(shown));
  }
  long long total = static_cast<long long>(area.rowCount()) * area.columnCount();
  if (total > kCellByCellLimit) return std::nullopt;
  std::string first = textUtf8(area.first_row, area.first_col);
  int style = styleAt(area.first_row, area.first_col);
  for (int r = area.first_row; r <= area.last_row; ++r)
    for (int c = area.first_col; c <= area.last_col; ++c)
      if (styleAt(r, c) != style || textUtf8(r, c) != first) return std::nullopt;
  return toGbk(first);
}

std::string_view XlsxWorksheet::cellText(int row, int col, std::string& room) const {
  CellArea area = cell(row, col);
  // A text shown as it is and in ASCII (the same in GBK) is answered from the sheet's own copy.
  if (const XlsxCell* c = find(row, col); c && c->kind == XlsxCell::kString) {
    std::string_view text = c->shared >= 0 ? std::string_view(parts_->shared_strings.text(c->shared)) : ownText(*c);
    if (ShowsTextAsIs(numberFormatOf(row, col, c->style)) && IsAscii(text)) return text;
  }
  return room = *text(area);
}

std::string XlsxWorksheet::toGbk(std::string utf8) const {
  if (IsAscii(utf8)) return utf8;
  constexpr size_t kMaxRemembered = 1 << 16;
  auto it = gbk_.find(utf8);
  if (it != gbk_.end()) return it->second;
  std::string gbk = encoder_(utf8);
  if (gbk_.size() < kMaxRemembered) gbk_.emplace(utf8, gbk);
  return gbk;
}

// The common value of a per-format property over a range, Null when the cells differ.
template <typename T, typename F>
std::optional<T> XlsxWorksheet::uniform(const CellArea& area, F&& value_of_style) const {
  if (area.isSingleCell()) return value_of_style(styleAt(area.first_row, area.first_col));
  std::set<int> styles;
  long long total = static_cast<long long>(area.rowCount()) * area.columnCount();
  if (total <= kCellByCellLimit) {
    for (int r = area.first_row; r <= area.last_row; ++r)
      for (int c = area.first_col; c <= area.last_col; ++c) styles.insert(styleAt(r, c));
  } else {
    long long existing = 0;
    for (const XlsxCell& c : cells_)
      if (c.row >= area.first_row && c.row <= area.last_row && c.col >= area.first_col && c.col <= area.last_col) {
        styles.insert(c.style);
        ++existing;
      }
    if (existing < total) {
      styles.insert(0);
      for (const XlsxRowFormat& r : rows_)
        if (r.custom_format && r.row >= area.first_row && r.row <= area.last_row) styles.insert(r.style);
      for (const XlsxColumn& c : columns_)
        if (c.max >= area.first_col && c.min <= area.last_col) styles.insert(c.style);
    }
  }
  std::optional<T> value;
  for (int s : styles) {
    T v = value_of_style(s);
    if (value && !(*value == v)) return std::nullopt;
    value = v;
  }
  return value;
}

std::optional<int> XlsxWorksheet::horizontalAlignment(const CellArea& area) const {
  return uniform<int>(area, [&](int s) { return HorizontalConstant(parts_->styles.cellFormat(s).horizontal); });
}

std::optional<int> XlsxWorksheet::verticalAlignment(const CellArea& area) const {
  return uniform<int>(area, [&](int s) { return VerticalConstant(parts_->styles.cellFormat(s).vertical); });
}

// Font: the cell format's font, and for a rich text every run's font over it; each property is the
// common value of all cells and runs of the range, else Null. Colour: the font's colour resolved
// through palette and theme (tint applied), automatic and absent as 0 (black).
const NumberFormat& XlsxWorksheet::numberFormatOf(int row, int col, int style) const {
  if (!builtin_formats_.empty() && builtin_formats_.count({row, col}))
    return parts_->number_formats.get(numberFormatCode(row, col));
  if (last_format_.second && last_format_.first == style) return *last_format_.second;
  auto [found, added] = format_of_style_.try_emplace(style, nullptr);
  if (added) {
    const XlsxStyles& styles = parts_->styles;
    found->second = &parts_->number_formats.get(styles.numberFormat(styles.cellFormat(style).num_fmt));
  }
  last_format_ = {style, found->second};
  return *found->second;
}

namespace {

ExcelFont FontProperties(const XlsxFont& f, const XlsxStyles& styles, const std::string& gbk_name) {
  ExcelFont out;
  out.name = gbk_name;
  out.size = f.size;
  out.bold = f.bold;
  out.italic = f.italic;
  out.underline = UnderlineConstant(f.underline);
  out.color = RgbToExcelColor(styles.colors().toRgb(f.color, 0));
  return out;
}

}  // namespace

const ExcelFont& XlsxWorksheet::plainFont(int style) const {
  if (last_font_.second && last_font_.first == style) return *last_font_.second;
  auto found = font_of_style_.find(style);
  if (found == font_of_style_.end()) {
    const XlsxStyles& styles = parts_->styles;
    const XlsxFont& f = styles.font(styles.cellFormat(style).font);
    found = font_of_style_.emplace(style, FontProperties(f, styles, toGbk(f.name))).first;
  }
  last_font_ = {style, &found->second};
  return found->second;
}

const ExcelFont* XlsxWorksheet::plainCellFont(int row, int col) const {
  const XlsxCell* c = find(row, col);
  int style = c ? c->style : styleAt(row, col);
  bool has_runs = c && c->kind == XlsxCell::kString && c->shared >= 0 && !parts_->shared_strings.runs(c->shared).empty();
  return has_runs ? nullptr : &plainFont(style);
}

const ExcelFont& XlsxWorksheet::cellFont(int row, int col, ExcelFont& room) const {
  CellArea area = cell(row, col);
  if (const ExcelFont* plain = plainCellFont(row, col)) return *plain;
  return room = font(area);
}

ExcelFont XlsxWorksheet::font(const CellArea& area) const {
  const XlsxStyles& styles = parts_->styles;
  // One cell without runs of its own, as the graders ask cell by cell: its format's font as it is,
  // with no list of fonts to compare.
  if (area.isSingleCell()) {
    if (const ExcelFont* plain = plainCellFont(area.first_row, area.first_col)) return *plain;
  }
  std::vector<XlsxFont> fonts;
  fonts.reserve(area.isSingleCell() ? 1 : 16);
  auto add = [&](int row, int col, int style) {
    const XlsxFont& base = styles.font(styles.cellFormat(style).font);
    const XlsxCell* c = row > 0 ? find(row, col) : nullptr;
    const std::vector<XlsxRunFormat>* runs =
        c && c->kind == XlsxCell::kString && c->shared >= 0 ? &parts_->shared_strings.runs(c->shared) : nullptr;
    if (runs && !runs->empty()) {
      for (const XlsxRunFormat& run : *runs) fonts.push_back(run.over(base));
    } else {
      fonts.push_back(base);
    }
  };
  long long total = static_cast<long long>(area.rowCount()) * area.columnCount();
  if (total <= kCellByCellLimit) {
    for (int r = area.first_row; r <= area.last_row; ++r)
      for (int c = area.first_col; c <= area.last_col; ++c) add(r, c, styleAt(r, c));
  } else {
    for (const XlsxCell& c : cells_)
      if (c.row >= area.first_row && c.row <= area.last_row && c.col >= area.first_col && c.col <= area.last_col)
        add(c.row, c.col, c.style);
    add(0, 0, 0);
  }
  ExcelFont out;
  auto common = [&](auto get) -> std::optional<decltype(get(fonts[0]))> {
    auto v = get(fonts[0]);
    for (const XlsxFont& f : fonts)
      if (!(get(f) == v)) return std::nullopt;
    return v;
  };
  out.name = common([&](const XlsxFont& f) { return toGbk(f.name); });
  out.size = common([](const XlsxFont& f) { return f.size; });
  out.bold = common([](const XlsxFont& f) { return f.bold; });
  out.italic = common([](const XlsxFont& f) { return f.italic; });
  out.underline = common([](const XlsxFont& f) { return UnderlineConstant(f.underline); });
  out.color = common([&](const XlsxFont& f) { return RgbToExcelColor(styles.colors().toRgb(f.color, 0)); });
  return out;
}

// The line on one side of one cell: the cell's own side, or else the facing side of its neighbour
// (a bottom border of A1 is also the top border of A2).
XlsxBorderSide XlsxWorksheet::edgeSide(int row, int col, int index) const {
  const XlsxStyles& styles = parts_->styles;
  const XlsxBorder& own = styles.border(styles.cellFormat(styleAt(row, col)).border);
  int nr = row, nc = col;
  const XlsxBorderSide* mine = nullptr;
  const XlsxBorderSide* theirs = nullptr;
  switch (index) {
    case kEdgeLeft: mine = &own.left, nc = col - 1; break;
    case kEdgeTop: mine = &own.top, nr = row - 1; break;
    case kEdgeBottom: mine = &own.bottom, nr = row + 1; break;
    default: mine = &own.right, nc = col + 1; break;
  }
  if (nr < 1 || nc < 1 || nr > kMaxSheetRows || nc > kMaxSheetColumns) return *mine;
  const XlsxBorder& next = styles.border(styles.cellFormat(styleAt(nr, nc)).border);
  switch (index) {
    case kEdgeLeft: theirs = &next.right; break;
    case kEdgeTop: theirs = &next.bottom; break;
    case kEdgeBottom: theirs = &next.top; break;
    default: theirs = &next.left; break;
  }
  if (theirs->style.empty()) return *mine;
  if (mine->style.empty()) return *theirs;
  int a = LineRank(mine->style), b = LineRank(theirs->style);
  if (a != b) return a > b ? *mine : *theirs;
  auto darkness = [&](const XlsxBorderSide& s) {
    uint32_t rgb = styles.colors().toRgb(s.color, 0);
    return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
  };
  return darkness(*theirs) < darkness(*mine) ? *theirs : *mine;
}

// Borders.Item(edge) of a range is the line along that edge of the range. Each of Color, Weight and
// LineStyle is the common value of the cells along the edge, Null when they differ (Excel answers
// Null for a property that is not the same throughout the range). A side without a line reports
// xlLineStyleNone, weight xlThin and colour 0; an automatic colour is 0.
ExcelBorder XlsxWorksheet::border(const CellArea& area, int index) const {
  if (index < kEdgeLeft || index > kEdgeRight)
    throw AutomationError("Borders.Item(" + std::to_string(index) + "): unable to get the Item property");
  bool vertical = index == kEdgeLeft || index == kEdgeRight;
  int fixed = index == kEdgeLeft ? area.first_col : index == kEdgeRight ? area.last_col
            : index == kEdgeTop  ? area.first_row : area.last_row;
  int from = vertical ? area.first_row : area.first_col;
  int to = vertical ? area.last_row : area.last_col;
  ExcelBorder out;
  bool first = true, style_same = true, weight_same = true, color_same = true;
  for (int i = from; i <= to; ++i) {
    XlsxBorderSide side = vertical ? edgeSide(i, fixed, index) : edgeSide(fixed, i, index);
    LineConstants lc = LineOf(side.style);
    double color = side.style.empty() ? 0 : RgbToExcelColor(parts_->styles.colors().toRgb(side.color, 0));
    if (first) {
      out.line_style = lc.line_style, out.weight = lc.weight, out.color = color;
      first = false;
      continue;
    }
    style_same &= out.line_style == lc.line_style;
    weight_same &= out.weight == lc.weight;
    color_same &= out.color == color;
    if (!style_same && !weight_same && !color_same) break;
  }
  if (!style_same) out.line_style.reset();
  if (!weight_same) out.weight.reset();
  if (!color_same) out.color.reset();
  return out;
}

// Interior: ColorIndex of the fill colour (the foreground colour of a solid fill, the background
// colour of a patterned one) in the 56-colour palette, nearest entry for other colours; -4142 for no
// fill. Pattern as XlPattern. Null when the cells differ.
ExcelInterior XlsxWorksheet::interior(const CellArea& area) const {
  const XlsxStyles& styles = parts_->styles;
  ExcelInterior out;
  out.pattern = uniform<int>(area, [&](int s) { return PatternConstant(styles.fill(styles.cellFormat(s).fill).pattern); });
  out.color_index = uniform<int>(area, [&](int s) {
    const XlsxFill& f = styles.fill(styles.cellFormat(s).fill);
    if (f.pattern.empty()) return -4142;
    return styles.colors().colorIndex(f.pattern == "solid" ? f.fg : f.bg);
  });
  return out;
}
