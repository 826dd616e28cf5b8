// The spreadsheet as the Excel grader sees it: the members of Excel's object model that the checks
// read, with Excel's units and constants. A value that Excel returns as Null (a range whose cells
// differ) is an empty optional; the grader reads it as 0, as it reads an empty variant. Texts are
// GBK. Every member that Excel would refuse throws AutomationError.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ooxml/package.h"

// A rectangle of cells, 1-based and inclusive: what a Range object addresses.
struct CellArea {
  int first_row = 1;
  int first_col = 1;
  int last_row = 1;
  int last_col = 1;

  int rowCount() const { return last_row - first_row + 1; }     // Range.Rows.Count
  int columnCount() const { return last_col - first_col + 1; }  // Range.Columns.Count
  bool isSingleCell() const { return first_row == last_row && first_col == last_col; }
};

// Border indexes of Borders.Item.
inline constexpr int kEdgeLeft = 7;
inline constexpr int kEdgeTop = 8;
inline constexpr int kEdgeBottom = 9;
inline constexpr int kEdgeRight = 10;

struct ExcelFont {
  std::optional<std::string> name;  // Font.Name
  std::optional<double> color;      // Font.Color, blue-green-red
  std::optional<double> size;       // Font.Size in points
  std::optional<bool> bold;         // Font.Bold (the grader reads true as -1)
  std::optional<bool> italic;       // Font.Italic
  std::optional<int> underline;     // Font.Underline, an XlUnderlineStyle constant
};

struct ExcelBorder {
  std::optional<double> color;     // Border.Color
  std::optional<int> weight;       // Border.Weight, an XlBorderWeight constant
  std::optional<int> line_style;   // Border.LineStyle, an XlLineStyle constant
};

struct ExcelInterior {
  std::optional<int> color_index;  // Interior.ColorIndex: 1..56, -4142 none, -4105 automatic
  std::optional<int> pattern;      // Interior.Pattern, an XlPattern constant
};

class ExcelWorksheet {
 public:
  virtual ~ExcelWorksheet() = default;

  virtual CellArea usedRange() const = 0;
  // Worksheet.Range(first, last) with cell names such as "A5" and "D9".
  virtual CellArea range(std::string_view first, std::string_view last) const = 0;
  // Cells.Item(row, column).
  virtual CellArea cell(int row, int column) const = 0;

  virtual std::optional<bool> mergeCells(const CellArea& area) const = 0;
  virtual std::optional<std::string> text(const CellArea& area) const = 0;
  virtual std::optional<int> horizontalAlignment(const CellArea& area) const = 0;
  virtual std::optional<int> verticalAlignment(const CellArea& area) const = 0;
  virtual ExcelFont font(const CellArea& area) const = 0;
  // Borders.Item(index) of the range, index one of kEdgeLeft ... kEdgeRight.
  virtual ExcelBorder border(const CellArea& area, int index) const = 0;
  virtual ExcelInterior interior(const CellArea& area) const = 0;
  // Range.Width in points.
  virtual double width(const CellArea& area) const = 0;

  // text() and font() of cell(row, column), for the checks that read a block cell by cell without a
  // copy per cell: the answer lies in the sheet or in `room`, and holds until the sheet or `room`
  // changes.
  virtual std::string_view cellText(int row, int column, std::string& room) const = 0;
  virtual const ExcelFont& cellFont(int row, int column, ExcelFont& room) const = 0;
};

struct ExcelSeries {
  std::string name;     // Series.Name
  std::string formula;  // Series.Formula, "=SERIES(name,categories,values,order)"
  bool has_data_labels = false;
};

class ExcelChart {
 public:
  virtual ~ExcelChart() = default;

  virtual int type() const = 0;  // Chart.Type
  virtual int seriesCount() const = 0;
  // Chart.SeriesCollection(index), 1-based; throws for an index Excel does not have.
  virtual ExcelSeries series(int index) const = 0;
  virtual bool hasLegend() const = 0;
  virtual bool hasDataTable() const = 0;
  virtual bool hasTitle() const = 0;
  virtual std::string titleCaption() const = 0;  // ChartTitle.Caption
};

class ExcelWorkbook {
 public:
  virtual ~ExcelWorkbook() = default;

  // Workbook.ActiveSheet; throws when the workbook has no worksheet at all.
  virtual const ExcelWorksheet& activeSheet() const = 0;
  // Workbook.ActiveChart; nullptr when there is none.
  virtual const ExcelChart* activeChart() const = 0;
};

// Whether a workbook of this form can be opened here (SniffDocumentSource decides the form once per
// file): false for one that needs the converter when none is installed (the grader reports it as a
// spreadsheet that cannot be started).
bool CanOpenWorkbook(DocumentSource source);
// Workbooks.Open: reads the whole workbook (converting it first when `source` says so). Throws
// AutomationError for a file that cannot be read.
std::unique_ptr<ExcelWorkbook> OpenExcelWorkbook(const std::string& path, DocumentSource source);
