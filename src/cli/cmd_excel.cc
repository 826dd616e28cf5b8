// grade excel and inspect for workbooks: the Excel grader and what its workbook model reads.
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "cli/console.h"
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

// Cells printed at most, so that a sheet with a huge used range still gives a readable answer; the
// text of one cell and the whole listing of cells are cut at these sizes (in bytes), with a line
// saying what was cut.
constexpr long long kMaxInspectedCells = 20000;
// Rows listed at most in the [heights] section, counted from the first row of the used range.
constexpr int kMaxListedRows = 200;
constexpr size_t kMaxShownCellText = 1000;
// This is 4 << 20 = 4,194,304 bytes; it is checked before each cell is printed, so the listing can
// pass it by the size of one cell's block.
constexpr size_t kMaxCellListing = 4u << 20;

// Format codes in the order cells first use them: each is listed once, cells give its number.
struct FormatCodeList {
  // Maps each distinct format code to its number, starting at 1 in the order the codes are first
  // seen.
  std::map<std::string, size_t> numbers;
  // Points at the keys held in `numbers`; std::map nodes never move on insertion, so these
  // pointers stay valid as more codes arrive.
  std::vector<const std::string*> in_order;
  size_t numberOf(const std::string& code) {
    // size() + 1 is taken before the insertion, so the first code gets 1 and the second distinct
    // code gets 2; a repeated code adds nothing and returns its existing number.
    auto [it, added] = numbers.emplace(code, numbers.size() + 1);
    if (added) in_order.push_back(&it->first);
    return it->second;
  }
};

// A cell's text cut to kMaxShownCellText bytes at a character boundary; `cut` gets what was left out.
std::string CutText(std::string text, size_t* cut) {
  *cut = 0;
  // Text that fits is returned whole, with `cut` left at 0.
  if (text.size() <= kMaxShownCellText) return text;
  // Starts at byte 1000, the first byte past the kept part, and steps back over UTF-8 continuation
  // bytes (10xxxxxx). For example, if a 3-byte character fills bytes 999 to 1001, then text[1000]
  // is a continuation byte, so end becomes 999 and the whole character is dropped.
  size_t end = kMaxShownCellText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  *cut = text.size() - end;
  text.resize(end);
  return text;
}

// Formats a present value with `form`; an absent value prints as "null", so every property always
// has a field in the listing.
template <typename T>
std::string Or(const std::optional<T>& v, std::string (*form)(T)) {
  return v ? form(*v) : "null";
}
std::string IntText(int v) { return std::to_string(v); }
// True prints as -1 and false as 0, which is how the criteria forms write it ("bold=-1" in the
// tests).
std::string BoolText(bool v) { return v ? "-1" : "0"; }
std::string SizeText(double v) { return std::to_string(TruncatedSize(v)); }
// Wraps GbkToUtf8 in the std::string(T) signature that Or expects, so optional GBK names print as
// UTF-8.
std::string Utf8(std::string gbk) { return GbkToUtf8(gbk); }

// One border edge as "style,weight,color", each part "null" when absent, for example "1,2,ff0000".
std::string EdgeText(const ExcelBorder& b) {
  return Or(b.line_style, IntText) + "," + Or(b.weight, IntText) + "," + (b.color ? ColorText(b.color) : "null");
}

// One cell's properties; the text with its real characters where the file model has them (the
// graders compare its GBK form).
void PrintCell(std::ostream& out, const ExcelWorksheet& sheet, const XlsxWorksheet* model, FormatCodeList& codes,
               int row, int col) {
  // Font and interior are read once from this one-cell area; borders and alignment are read from
  // the same area below.
  CellArea cell = sheet.cell(row, col);
  ExcelFont f = sheet.font(cell);
  ExcelInterior in = sheet.interior(cell);
  size_t cut = 0;
  // With a file model the text comes straight out as UTF-8. Without one, the object model's GBK
  // text is converted, and a cell with no text prints as empty.
  std::string text = CutText(model ? model->textUtf8(row, col) : Utf8(sheet.text(cell).value_or("")), &cut);
  out << ColumnLetters(col) << row << ": text=" << text << "\n";
  if (cut) out << "    ; text cut: " << cut << " more bytes not shown\n";
  // Prints only the code's number; the codes themselves follow in the [numfmts] section, in the
  // order of their numbers.
  if (model) out << "    numfmt=" << codes.numberOf(model->numberFormatCode(row, col)) << "\n";
  out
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

// Prints "[chart] none" when there is no chart; otherwise prints the type, each series, the flags
// and the title.
void PrintChart(const ExcelChart* chart, const XlsxChart* model) {
  if (!chart) {
    StandardOutput() << "[chart] none\n";
    return;
  }
  StandardOutput() << "[chart]\ntype=" << chart->type() << "\nseries_num=" << chart->seriesCount() << "\n";
  bool labels = false;
  // Series are numbered from 1 through seriesCount().
  for (int i = 1; i <= chart->seriesCount(); ++i) {
    ExcelSeries s = chart->series(i);
    // data_label is 1 as soon as any one series has data labels.
    labels |= s.has_data_labels;
    StandardOutput() << "series_" << i << "=" << GbkToUtf8(s.name) << "\n";
    // The series type is printed only when the file model is available.
    if (model) StandardOutput() << "series_type_" << i << "=" << model->seriesType(i) << "\n";
    StandardOutput() << "series_formula_" << i << "=" << GbkToUtf8(s.formula) << "\n";
  }
  StandardOutput() << "data_label=" << (labels ? 1 : 0) << "\nhas_legend=" << (chart->hasLegend() ? 1 : 0)
                   << "\ndata_table=" << (chart->hasDataTable() ? 1 : 0) << "\n";
  // Without a title, a ";" remark line is printed in place of a title= line.
  if (chart->hasTitle()) StandardOutput() << "title=" << GbkToUtf8(chart->titleCaption()) << "\n";
  else StandardOutput() << "; no title\n";
}

}  // namespace

// A bad option returns 2 directly. A usage error or an AutomationError goes through ToolFail,
// which the tests see as exit 2. Any status the grader returns, including -2 for a missing
// candidate, is printed and exits 0.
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
  // The source is sniffed before opening, so a workbook that no installed converter can open is
  // refused with a message instead of an automation error.
  DocumentSource source = SniffDocumentSource(path);
  if (!CanOpenWorkbook(source)) return ToolFail("no converter for .xls files is installed (LibreOffice)");
  try {
    std::unique_ptr<ExcelWorkbook> workbook = OpenExcelWorkbook(path, source);
    const ExcelWorksheet& sheet = workbook->activeSheet();
    // The file model answers what the object model has no member for here: format codes, heights.
    const auto* book = dynamic_cast<const XlsxWorkbook*>(workbook.get());
    const XlsxWorksheet* model = book ? book->worksheet() : nullptr;
    CellArea used = sheet.usedRange();
    // The "[gloal]" header is spelled as the criteria files spell that section.
    StandardOutput() << "used range: " << ColumnLetters(used.first_col) << used.first_row << ":"
                     << ColumnLetters(used.last_col) << used.last_row << "\n[gloal]\nrow=" << used.rowCount()
                     << "\ncol=" << used.columnCount() << "\n[cells]\n";
    // `shown` counts cells visited toward kMaxInspectedCells, `listed` counts bytes printed toward
    // kMaxCellListing, and `full` records that the byte cap was hit.
    long long shown = 0;
    size_t listed = 0;
    bool full = false;
    FormatCodeList codes;
    std::ostringstream cell_text;
    // The inner loop's break leaves only the inner loop; `!full` in this condition is what also
    // ends the outer loop.
    for (int r = used.first_row; r <= used.last_row && shown < kMaxInspectedCells && !full; ++r)
      for (int c = used.first_col; c <= used.last_col && shown < kMaxInspectedCells; ++c, ++shown) {
        // The byte cap is tested before printing, so the first cell that is not shown is the one
        // named in the message.
        if (listed >= kMaxCellListing) {
          StandardOutput() << "; output cut after " << listed << " bytes: cells from " << ColumnLetters(c) << r
                           << " on are not shown\n";
          full = true;
          break;
        }
        // Each cell is formatted into a cleared buffer first, so its size can be added to `listed`
        // before it is written out.
        cell_text.str("");
        PrintCell(cell_text, sheet, model, codes, r, c);
        listed += cell_text.str().size();
        StandardOutput() << cell_text.str();
      }
    // The product is taken in long long so large ranges cannot overflow int. For example, 300 rows
    // by 100 columns is 30,000 cells, more than 20,000, so the note is printed. When the byte cap
    // stopped the listing, its own message already said so.
    if (!full && static_cast<long long>(used.rowCount()) * used.columnCount() > kMaxInspectedCells)
      StandardOutput() << "; only the first " << kMaxInspectedCells << " cells are shown\n";
    if (model) {
      StandardOutput() << "[numfmts]\n";
      for (size_t i = 0; i < codes.in_order.size(); ++i) StandardOutput() << i + 1 << "=" << *codes.in_order[i] << "\n";
    }
    StandardOutput() << "[widths]\n";
    // Widths are printed only up to column 26, and each is read from the used range's first row.
    for (int c = used.first_col; c <= used.last_col && c <= 26; ++c)
      StandardOutput() << ColumnLetters(c) << "_width=" << StrPrintf("%f", sheet.width(sheet.cell(used.first_row, c))) << "\n";
    if (model) {
      StandardOutput() << "[heights]\n";
      // At most kMaxListedRows rows are listed: with the first row at 2, rows 2 through 201.
      for (int r = used.first_row; r <= used.last_row && r < used.first_row + kMaxListedRows; ++r)
        StandardOutput() << "row_" << r << "_height=" << StrPrintf("%g", model->rowHeight(r)) << "\n";
    }
    // The file model's chart is passed only for XLSX workbooks; other workbooks print no
    // series_type lines.
    PrintChart(workbook->activeChart(), book ? book->chart() : nullptr);
    return 0;
  } catch (const AutomationError& e) {
    return ToolFail(std::string("automation error: ") + e.what());
  }
}
