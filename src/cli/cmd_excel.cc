// grade excel and inspect for workbooks: the Excel grader and what its workbook model reads.
#include <iostream>
#include <optional>
#include <sstream>

#include "common/automation_error.h"
#include "common/text.h"
#include "graders/excel/excel_checks.h"
#include "graders/excel/grade_excel.h"
#include "platform/code_page.h"
#include "xlsx/workbook_model.h"
#include "xlsx/xlsx_workbook.h"
#include "xlsx/cell_reference.h"
#include "cli/tool_support.h"

namespace {

// Cells printed at most, so that a sheet with a huge used range still gives a readable answer.
constexpr long long kMaxInspectedCells = 20000;
constexpr int kMaxListedRows = 200;

template <typename T>
std::string Or(const std::optional<T>& v, std::string (*form)(T)) {
  return v ? form(*v) : "null";
}
std::string IntText(int v) { return std::to_string(v); }
std::string BoolText(bool v) { return v ? "-1" : "0"; }
std::string SizeText(double v) { return std::to_string(TruncatedSize(v)); }
std::string Utf8(std::string gbk) { return GbkToUtf8(gbk); }

std::string EdgeText(const ExcelBorder& b) {
  return Or(b.line_style, IntText) + "," + Or(b.weight, IntText) + "," + (b.color ? ColorText(b.color) : "null");
}

void PrintCell(const ExcelWorksheet& sheet, const XlsxWorksheet* model, int row, int col) {
  CellArea cell = sheet.cell(row, col);
  ExcelFont f = sheet.font(cell);
  ExcelInterior in = sheet.interior(cell);
  std::cout << ColumnLetters(col) << row << ": text=" << Utf8(sheet.text(cell).value_or("")) << "\n";
  if (model) std::cout << "    numfmt=" << model->numberFormatCode(row, col) << "\n";
  std::cout
            << "    merge=" << Or(sheet.mergeCells(cell), BoolText)
            << " align=" << Or(sheet.horizontalAlignment(cell), IntText)
            << " v_align=" << Or(sheet.verticalAlignment(cell), IntText) << "\n"
            << "    font=" << Or(f.name, Utf8) << " size=" << Or(f.size, SizeText)
            << " color=" << (f.color ? ColorText(f.color) : "null") << " bold=" << Or(f.bold, BoolText)
            << " italic=" << Or(f.italic, BoolText) << " underline=" << Or(f.underline, IntText) << "\n"
            << "    borders (line_style,width,color): left=" << EdgeText(sheet.border(cell, kEdgeLeft))
            << " top=" << EdgeText(sheet.border(cell, kEdgeTop))
            << " bottom=" << EdgeText(sheet.border(cell, kEdgeBottom))
            << " right=" << EdgeText(sheet.border(cell, kEdgeRight)) << "\n"
            << "    colorindex=" << Or(in.color_index, IntText) << " pattern=" << Or(in.pattern, IntText) << "\n";
}

void PrintChart(const ExcelChart* chart, const XlsxChart* model) {
  if (!chart) {
    std::cout << "[chart] none\n";
    return;
  }
  std::cout << "[chart]\ntype=" << chart->type() << "\nseries_num=" << chart->seriesCount() << "\n";
  bool labels = false;
  for (int i = 1; i <= chart->seriesCount(); ++i) {
    ExcelSeries s = chart->series(i);
    labels |= s.has_data_labels;
    std::cout << "series_" << i << "=" << GbkToUtf8(s.name) << "\n";
    if (model) std::cout << "series_type_" << i << "=" << model->seriesType(i) << "\n";
    std::cout << "series_formula_" << i << "=" << GbkToUtf8(s.formula) << "\n";
  }
  std::cout << "data_label=" << (labels ? 1 : 0) << "\nhas_legend=" << (chart->hasLegend() ? 1 : 0)
            << "\ndata_table=" << (chart->hasDataTable() ? 1 : 0) << "\n";
  if (chart->hasTitle()) std::cout << "title=" << GbkToUtf8(chart->titleCaption()) << "\n";
  else std::cout << "; no title\n";
}

}  // namespace

int GradeExcelCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 2) return ToolFail("usage: quizhost-grade grade excel CANDIDATE CRITERIA [--webroot DIR] [--json]");
  const std::string& candidate = options.positional[0];
  const std::string& criteria = options.positional[1];
  GradeResult result;
  try {
    int status = GradeExcelTask(candidate, criteria, result, WebRootForCriteria(options, criteria));
    PrintGradeResult(options.json, status, result);
    return 0;
  } catch (const AutomationError& e) {
    return ToolFail(std::string("automation error: ") + e.what());
  }
}

int InspectExcelCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 1) return ToolFail("usage: quizhost-grade inspect FILE.xlsx");
  const std::string& path = options.positional[0];
  DocumentSource source = SniffDocumentSource(path);
  if (!CanOpenWorkbook(source)) return ToolFail("no converter for .xls files is installed (LibreOffice)");
  try {
    std::unique_ptr<ExcelWorkbook> workbook = OpenExcelWorkbook(path, source);
    const ExcelWorksheet& sheet = workbook->activeSheet();
    // The file model answers what the object model has no member for here: format codes, heights.
    const auto* book = dynamic_cast<const XlsxWorkbook*>(workbook.get());
    const XlsxWorksheet* model = book ? book->worksheet() : nullptr;
    CellArea used = sheet.usedRange();
    std::cout << "used range: " << ColumnLetters(used.first_col) << used.first_row << ":"
              << ColumnLetters(used.last_col) << used.last_row << "\n[gloal]\nrow=" << used.rowCount()
              << "\ncol=" << used.columnCount() << "\n[cells]\n";
    long long shown = 0;
    for (int r = used.first_row; r <= used.last_row && shown < kMaxInspectedCells; ++r)
      for (int c = used.first_col; c <= used.last_col && shown < kMaxInspectedCells; ++c, ++shown)
        PrintCell(sheet, model, r, c);
    if (static_cast<long long>(used.rowCount()) * used.columnCount() > kMaxInspectedCells)
      std::cout << "; only the first " << kMaxInspectedCells << " cells are shown\n";
    std::cout << "[widths]\n";
    for (int c = used.first_col; c <= used.last_col && c <= 26; ++c)
      std::cout << ColumnLetters(c) << "_width=" << StrPrintf("%f", sheet.width(sheet.cell(used.first_row, c))) << "\n";
    if (model) {
      std::cout << "[heights]\n";
      for (int r = used.first_row; r <= used.last_row && r < used.first_row + kMaxListedRows; ++r)
        std::cout << "row_" << r << "_height=" << StrPrintf("%g", model->rowHeight(r)) << "\n";
    }
    PrintChart(workbook->activeChart(), book ? book->chart() : nullptr);
    return 0;
  } catch (const AutomationError& e) {
    return ToolFail(std::string("automation error: ") + e.what());
  }
}
