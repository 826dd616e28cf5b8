// One worksheet of an .xlsx workbook: the cells that exist in the file with their formats, merged
// areas, columns and rows, answering the ExcelWorksheet members the way Excel answers them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "common/text.h"
#include "platform/code_page.h"
#include "xlsx/number_format.h"
#include "xlsx/workbook_model.h"
#include "xlsx/xlsx_shared_strings.h"
#include "xlsx/xlsx_styles.h"

struct XlsxCell {
  enum Kind : uint8_t { kBlank, kNumber, kString, kBool, kError, kUncalculated };
  int32_t row = 0;
  int32_t col = 0;
  int32_t style = 0;
  int32_t shared = -1;  // kString from the shared-string table
  // kString inline or formula text, kError: where the text lies in the sheet's text buffer (one
  // buffer for all cells: a sheet of short texts would otherwise cost a string object per cell). The
  // texts are no longer than the sheet part, which the package reader caps far below 4 GB.
  uint32_t text_at = 0;
  uint32_t text_size = 0;
  double number = 0;
  Kind kind = kBlank;
};

struct XlsxColumn {
  int min = 0, max = 0;
  double width = -1;  // -1: the sheet's default width
  bool hidden = false;
  int style = 0;
};

struct XlsxRowFormat {
  int row = 0;
  int style = 0;
  bool custom_format = false;
  bool hidden = false;
};

// What the workbook shares with its sheets.
struct XlsxWorkbookParts {
  XlsxStyles styles;
  XlsxSharedStrings shared_strings;
  bool date1904 = false;
  // Format codes parsed as cells ask for them, once per workbook.
  mutable NumberFormatCache number_formats;
};

class XlsxWorksheet final : public ExcelWorksheet {
 public:
  // Parses a worksheet part. Throws AutomationError for cell references outside the sheet's grid.
  XlsxWorksheet(const pugi::xml_document& sheet, std::shared_ptr<const XlsxWorkbookParts> parts);

  CellArea usedRange() const override;
  CellArea range(std::string_view first, std::string_view last) const override;
  CellArea cell(int row, int column) const override;
  std::optional<bool> mergeCells(const CellArea& area) const override;
  std::optional<std::string> text(const CellArea& area) const override;
  std::optional<int> horizontalAlignment(const CellArea& area) const override;
  std::optional<int> verticalAlignment(const CellArea& area) const override;
  ExcelFont font(const CellArea& area) const override;
  ExcelBorder border(const CellArea& area, int index) const override;
  ExcelInterior interior(const CellArea& area) const override;
  double width(const CellArea& area) const override;
  std::string_view cellText(int row, int column, std::string& room) const override;
  const ExcelFont& cellFont(int row, int column, ExcelFont& room) const override;

  // The shown text in UTF-8 (text() converts it to GBK).
  std::string textUtf8(int row, int col) const;
  size_t cellCount() const { return cells_.size(); }
  // Relationship id of the sheet's drawing ("" when none).
  const std::string& drawingId() const { return drawing_id_; }
  // Pixel width of column `col` and the font's maximum digit width.
  int columnPixels(int col) const;
  int maxDigitWidth() const { return mdw_; }
  // Built-in number format ids by (row, column) that a conversion from .xls replaced with custom
  // codes; they take the place of the cells' format codes.
  void keepBuiltinFormats(std::map<std::pair<int, int>, int> formats) { builtin_formats_ = std::move(formats); }
  // Height of row `row` in points, and the format code of a cell (UTF-8).
  double rowHeight(int row) const;
  std::string numberFormatCode(int row, int col) const;

 private:
  const XlsxCell* find(int row, int col) const;
  int styleAt(int row, int col) const;  // the cell's format, else its row's, else its column's
  const XlsxColumn* column(int col) const;
  const CellArea* mergeAreaOf(int row, int col) const;
  // Calls use(area) for the merged areas across rows first_row..last_row until it returns false.
  template <typename F>
  void forMergesAcross(int first_row, int last_row, F&& use) const;
  XlsxBorderSide edgeSide(int row, int col, int index) const;
  template <typename T, typename F>
  std::optional<T> uniform(const CellArea& area, F&& value_of_style) const;

  // GBK form of a UTF-8 text; conversions are remembered, as a sheet repeats its font names and
  // many of its texts.
  std::string toGbk(std::string utf8) const;
  // The number format of cell (row, col) whose format is `style`, and the Font of a cell of format
  // `style` without runs of its own: both found once per format, as the graders ask cell by cell
  // and a sheet has a handful of formats.
  const NumberFormat& numberFormatOf(int row, int col, int style) const;
  const ExcelFont& plainFont(int style) const;
  // The font of cell (row, col) when its text has no runs of its own, else nullptr.
  const ExcelFont* plainCellFont(int row, int col) const;

  std::shared_ptr<const XlsxWorkbookParts> parts_;
  mutable std::unordered_map<std::string, std::string> gbk_;
  mutable GbkEncoder encoder_;
  mutable std::unordered_map<int, const NumberFormat*> format_of_style_;
  mutable std::unordered_map<int, ExcelFont> font_of_style_;
  // The last of each found (neighbouring cells mostly share their format); the maps' entries stay put.
  mutable std::pair<int, const NumberFormat*> last_format_{0, nullptr};
  mutable std::pair<int, const ExcelFont*> last_font_{0, nullptr};
  // The text of a cell that keeps its own (see XlsxCell).
  std::string_view ownText(const XlsxCell& cell) const { return std::string_view(texts_.data() + cell.text_at, cell.text_size); }

  std::vector<XlsxCell> cells_;  // sorted by row, then column
  std::string texts_;
  // Row r's cells are cells_[row_first_[r], row_first_[r + 1]), for rows up to the last with a cell:
  // a lookup searches one row instead of the whole sheet.
  std::vector<std::uint32_t> row_first_;
  std::vector<CellArea> merges_;  // sorted by first row
  std::vector<int> merge_reach_;  // the greatest last row of merges_[0..i]
  std::vector<XlsxColumn> columns_;
  std::vector<XlsxRowFormat> rows_;  // formatted or hidden rows, sorted
  std::string drawing_id_;
  double default_col_width_ = -1;  // sheetFormatPr/@defaultColWidth
  int base_col_width_ = 8;
  static constexpr double kDefaultRowHeight = 15;
  double default_row_height_ = kDefaultRowHeight;
  std::vector<std::pair<int, double>> heights_;  // rows with their own height, sorted
  std::map<std::pair<int, int>, int> builtin_formats_;
  int mdw_ = 7;
};

// Maximum digit width in pixels of a font at 96 dpi, which sets every column width.
int MaxDigitWidth(const std::string& font_name, double size);
