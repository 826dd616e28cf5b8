// The workbook model against files written by openpyxl and LibreOffice (tests/fixtures/excel,
// made by make_fixtures.py there).
#include "xlsx/xlsx_workbook.h"

#include <zip.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "common/text.h"
#include "platform/code_page.h"
#include "platform/document_converter.h"
#include "test_support.h"
#include "xlsx/cell_reference.h"
#include "xlsx/xls_cell_formats.h"
#include "xlsx/xlsx_limits.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/excel/" + name; }

class ModelWorkbook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { book_ = OpenXlsxWorkbook(Fixture("model.xlsx")).release(); }
  static void TearDownTestSuite() { delete book_; }
  const ExcelWorksheet& sheet() const { return book_->activeSheet(); }
  CellArea at(const char* name) const { return sheet().range(name, name); }
  static XlsxWorkbook* book_;
};
XlsxWorkbook* ModelWorkbook::book_ = nullptr;

TEST_F(ModelWorkbook, GradesTheActiveTabAndItsUsedRange) {
  EXPECT_EQ(book_->sheetName(), "数据");
  // B2 is the first used cell; the formatted empty H9 extends the range, the chart data reaches L.
  CellArea used = sheet().usedRange();
  EXPECT_EQ(used.first_row, 2);
  EXPECT_EQ(used.first_col, 2);
  EXPECT_EQ(used.last_row, 9);
  EXPECT_EQ(used.last_col, 12);
  EXPECT_EQ(used.rowCount(), 8);
  EXPECT_EQ(used.columnCount(), 11);
}

TEST_F(ModelWorkbook, TextIsTheShownText) {
  struct Case {
    const char* cell;
    const char* utf8;
  } cases[] = {
      {"B2", "销售统计表"}, {"B3", "1,234,567"}, {"C3", "3.14"},      {"D3", "26%"},
      {"E3", "¥1,234.50"}, {"F3", "2024年3月14日"}, {"G3", "13:05:09"}, {"B4", "0.333333"},
      {"C4", "####"},       // 123456789012 in a column five digits wide
      {"D4", ""},           // a formula openpyxl did not calculate
      {"E4", "-50.0%"},    {"F4", "  文本  "},     {"G4", "TRUE"},      {"A1", ""},
      {"D7", "3"},          // a hidden column does not shorten its text
  };
  for (const Case& c : cases) EXPECT_EQ(sheet().text(at(c.cell)), Utf8ToGbk(c.utf8)) << c.cell;
}

TEST_F(ModelWorkbook, MergeAndAlignmentUseExcelConstants) {
  struct Case {
    const char* cell;
    bool merged;
    int horizontal, vertical;
  } cases[] = {
      {"B2", true, -4108, -4108}, {"D2", true, 1, -4107},  {"F2", true, 1, -4107}, {"G2", false, 1, -4107},
      {"B5", false, -4131, -4160}, {"C5", false, -4152, -4107}, {"D5", false, -4117, -4117},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet().mergeCells(at(c.cell)), c.merged) << c.cell;
    EXPECT_EQ(sheet().horizontalAlignment(at(c.cell)), c.horizontal) << c.cell;
    EXPECT_EQ(sheet().verticalAlignment(at(c.cell)), c.vertical) << c.cell;
  }
  EXPECT_EQ(sheet().mergeCells(sheet().range("B2", "F2")), true);
  EXPECT_EQ(sheet().mergeCells(sheet().range("B2", "G2")), std::nullopt);  // partly merged: Null
  EXPECT_EQ(sheet().horizontalAlignment(sheet().range("B5", "C5")), std::nullopt);
}

TEST_F(ModelWorkbook, FontsReportBgrColoursAndConstants) {
  struct Case {
    const char* cell;
    const char* name;
    double size, color;
    bool bold, italic;
    int underline;
  } cases[] = {
      {"B2", "黑体", 16.5, 255, true, false, -4142},         // red FF0000
      {"E5", "宋体", 12, 0xFF0000, false, true, -4119},      // blue, double underline
      {"F5", "Calibri", 11, 0, false, false, 2},             // no colour: automatic black
      {"G5", "Arial", 10, 0x00FF00, false, false, -4142},    // green
      {"A1", "Calibri", 11, 0, false, false, -4142},         // the default font, theme text colour
      {"H5", "Calibri", 11, 0xBD814F, false, false, -4142},  // theme 4 = accent1 4F81BD
  };
  for (const Case& c : cases) {
    ExcelFont f = sheet().font(at(c.cell));
    EXPECT_EQ(f.name, Utf8ToGbk(c.name)) << c.cell;
    EXPECT_EQ(f.size, c.size) << c.cell;
    EXPECT_EQ(f.color, c.color) << c.cell;
    EXPECT_EQ(f.bold, c.bold) << c.cell;
    EXPECT_EQ(f.italic, c.italic) << c.cell;
    EXPECT_EQ(f.underline, c.underline) << c.cell;
  }
  EXPECT_EQ(sheet().font(sheet().range("E5", "G5")).size, std::nullopt);
}

TEST_F(ModelWorkbook, BordersOfCellsAndEdges) {
  struct Case {
    const char* first;
    const char* last;
    int edge;
    std::optional<int> line_style, weight;
    std::optional<double> color;
  } cases[] = {
      {"B7", "B7", kEdgeTop, 1, 2, 0xFF0000},          // thin blue
      {"C7", "C7", kEdgeBottom, 1, -4138, 0},          // medium, automatic colour
      {"C7", "C7", kEdgeTop, -4115, 2, 255},           // dashed red
      {"C7", "C7", kEdgeLeft, 1, 2, 0xFF0000},         // B7's right side
      {"D7", "D7", kEdgeTop, 1, 4, 0x00FF00},          // D6's thick bottom
      {"E7", "E7", kEdgeLeft, -4119, 4, 0},            // double
      {"E7", "E7", kEdgeTop, 1, 1, 0},                 // hair
      {"E8", "E8", kEdgeBottom, -4142, 2, 0},          // no line
      {"B7", "C7", kEdgeBottom, 1, std::nullopt, std::nullopt},  // thin blue and medium black: Null
      {"B7", "C7", kEdgeTop, std::nullopt, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    ExcelBorder b = sheet().border(sheet().range(c.first, c.last), c.edge);
    EXPECT_EQ(b.line_style, c.line_style) << c.first << ":" << c.last << " " << c.edge;
    EXPECT_EQ(b.weight, c.weight) << c.first << ":" << c.last << " " << c.edge;
    EXPECT_EQ(b.color, c.color) << c.first << ":" << c.last << " " << c.edge;
  }
}

TEST_F(ModelWorkbook, InteriorUsesThePalette) {
  struct Case {
    const char* cell;
    int color_index, pattern;
  } cases[] = {
      {"B8", 3, 1},           // solid red
      {"C8", 20, 1},          // E4EAF4 is nearest to palette 20
      {"D8", 6, 15},          // light grid: the cell colour is the yellow background
      {"E8", -4142, -4142},   // no fill
      {"H9", 6, 1},
  };
  for (const Case& c : cases) {
    ExcelInterior in = sheet().interior(at(c.cell));
    EXPECT_EQ(in.color_index, c.color_index) << c.cell;
    EXPECT_EQ(in.pattern, c.pattern) << c.cell;
  }
  EXPECT_EQ(sheet().interior(sheet().range("B8", "C8")).color_index, std::nullopt);
  EXPECT_EQ(sheet().interior(sheet().range("B8", "C8")).pattern, 1);
}

TEST_F(ModelWorkbook, WidthIsInPoints) {
  // Calibri 11 has a maximum digit width of 7 px: the default column is 64 px = 48 pt; width 5 is
  // 35 px, width 13 is 91 px; a hidden column is 0.
  EXPECT_DOUBLE_EQ(sheet().width(at("B3")), 48.0);
  EXPECT_DOUBLE_EQ(sheet().width(at("C3")), 26.25);
  EXPECT_DOUBLE_EQ(sheet().width(at("D3")), 0.0);
  EXPECT_DOUBLE_EQ(sheet().width(at("E3")), 68.25);
  EXPECT_DOUBLE_EQ(sheet().width(sheet().range("B3", "C9")), 74.25);
}

TEST_F(ModelWorkbook, ItemsExcelRefusesThrow) {
  EXPECT_THROW(sheet().cell(-999999, 1), AutomationError);
  EXPECT_THROW(sheet().cell(1, 16385), AutomationError);
  EXPECT_THROW(sheet().range("[5", "C5"), AutomationError);
  EXPECT_THROW(sheet().range("A-999999", "C5"), AutomationError);
  EXPECT_NO_THROW(sheet().range("$a$1", "XFD1048576"));
  // A range as large as the sheet is answered from the cells that exist.
  CellArea all = sheet().range("A1", "XFD1048576");
  EXPECT_EQ(sheet().interior(all).color_index, std::nullopt);
  EXPECT_EQ(sheet().border(all, kEdgeLeft).line_style, -4142);
}

TEST_F(ModelWorkbook, EmbeddedChartOfTheActiveSheet) {
  const ExcelChart* chart = book_->activeChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->type(), 3);  // xlColumn
  ASSERT_EQ(chart->seriesCount(), 2);
  ExcelSeries s1 = chart->series(1), s2 = chart->series(2);
  // openpyxl caches no series names: Excel takes them from the cells.
  EXPECT_EQ(s1.name, Utf8ToGbk("收入"));
  EXPECT_EQ(s2.name, Utf8ToGbk("支出"));
  EXPECT_EQ(s1.formula, Utf8ToGbk("=SERIES(数据!K2,数据!$J$3:$J$5,数据!$K$3:$K$5,1)"));
  EXPECT_FALSE(s1.has_data_labels);
  EXPECT_TRUE(s2.has_data_labels);
  EXPECT_TRUE(chart->hasLegend());
  EXPECT_FALSE(chart->hasDataTable());
  EXPECT_TRUE(chart->hasTitle());
  EXPECT_EQ(chart->titleCaption(), Utf8ToGbk("收支"));
  EXPECT_THROW(chart->series(3), AutomationError);
  EXPECT_THROW(chart->series(0), AutomationError);
}

TEST(XlsxWorkbook, ChartSheetInFrontStillGradesTheWorksheet) {
  auto book = OpenXlsxWorkbook(Fixture("chartsheet_front.xlsx"));
  EXPECT_EQ(book->sheetName(), "Sheet1");
  EXPECT_EQ(book->activeSheet().usedRange().rowCount(), 4);
  ASSERT_NE(book->activeChart(), nullptr);
  EXPECT_EQ(book->activeChart()->type(), 4);  // xlLine
  EXPECT_EQ(book->chartPlace(), "图表1");
  EXPECT_EQ(book->activeChart()->series(2).name, "Q2");
  EXPECT_FALSE(book->activeChart()->hasTitle());  // two series, no title element
}

TEST(XlsxWorkbook, ChartFlagsAndAutomaticTitle) {
  auto table = OpenXlsxWorkbook(Fixture("line_table.xlsx"));
  ASSERT_NE(table->activeChart(), nullptr);
  EXPECT_FALSE(table->activeChart()->hasLegend());
  EXPECT_TRUE(table->activeChart()->hasDataTable());
  EXPECT_EQ(table->activeChart()->series(1).formula, "=SERIES(Sheet!B1,,Sheet!$B$2:$B$4,1)");

  auto pie = OpenXlsxWorkbook(Fixture("pie_single.xlsx"));
  ASSERT_NE(pie->activeChart(), nullptr);
  EXPECT_EQ(pie->activeChart()->type(), 5);  // xlPie
  EXPECT_TRUE(pie->activeChart()->hasTitle());  // one series: its name is the automatic title
  EXPECT_EQ(pie->activeChart()->titleCaption(), "Q1");

  auto plain = OpenXlsxWorkbook(Fixture("exam_calc.xlsx"));
  EXPECT_NE(plain->activeChart(), nullptr);
}

TEST(XlsxWorkbook, LibreOfficeFilesCarryCalculatedResults) {
  auto book = OpenXlsxWorkbook(Fixture("exam_calc.xlsx"));
  const ExcelWorksheet& sheet = book->activeSheet();
  // E3 = SUM(B3:D3) of the generated scores.
  EXPECT_FALSE(sheet.text(sheet.range("E3", "E3")).value_or("").empty());
  EXPECT_EQ(sheet.text(sheet.range("A1", "A1")), Utf8ToGbk("学生成绩表"));
}

TEST(XlsxWorkbook, DamagedFilesThrow) {
  for (const char* name : {"not_a_zip.xlsx", "truncated.xlsx", "no_workbook.xlsx", "missing.xlsx"})
    EXPECT_THROW(OpenXlsxWorkbook(Fixture(name)), AutomationError) << name;
}

// Builds a zip of the given parts in memory.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  TempDir dir;
  std::string path = dir / "w.xlsx";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(zip);
  return ReadFile(path);
}

const char kWorkbook[] =
    "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
    "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
    "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
const char kWorkbookRels[] =
    "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
    "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
    "Target='worksheets/sheet1.xml'/>"
    "<Relationship Id='rId2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
    "Target='sharedStrings.xml'/></Relationships>";

std::string SheetWith(const std::string& body, const std::string& shared_strings = "<sst/>") {
  return MakeZip({{"xl/workbook.xml", kWorkbook},
                  {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                  {"xl/sharedStrings.xml", shared_strings},
                  {"xl/worksheets/sheet1.xml", "<worksheet xmlns='http://schemas.openxmlformats.org/"
                                               "spreadsheetml/2006/main'>" + body + "</worksheet>"}});
}

// Two shared texts in runs: "ab" with a bold run and a plain run, both 宋体 14; "c", one run that
// only changes the size.
const char kTextsInRuns[] =
    "<si><r><rPr><b/><sz val='14'/><rFont val='宋体'/></rPr><t>a</t></r>"
    "<r><rPr><sz val='14'/><rFont val='宋体'/></rPr><t>b</t></r></si>"
    "<si><r><rPr><sz val='20'/></rPr><t>c</t></r></si>";

TEST(XlsxWorkbook, RichTextRunsMakeTheFontMixed) {
  std::string data = SheetWith(
      "<sheetData><row r='1'><c r='A1' t='s'><v>0</v></c></row><row r='2'><c r='A2' t='s'><v>1</v></c></row>"
      "</sheetData>",
      std::string("<sst>") + kTextsInRuns + "</sst>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  const ExcelWorksheet& sheet = book->activeSheet();
  ExcelFont mixed = sheet.font(sheet.cell(1, 1));
  EXPECT_EQ(sheet.text(sheet.cell(1, 1)), "ab");
  EXPECT_EQ(mixed.bold, std::nullopt);
  EXPECT_EQ(mixed.size, 14.0);
  EXPECT_EQ(mixed.name, Utf8ToGbk("宋体"));
  ExcelFont one = sheet.font(sheet.cell(2, 1));
  EXPECT_EQ(one.size, 20.0);
  EXPECT_EQ(one.name, "Calibri");  // the cell's font where the run says nothing
}

TEST(XlsxWorkbook, LongRichTextsGiveTheFontOfAllTheirRuns) {
  // Strings of 200 runs: one run differs in one property, at the start, the middle or the end.
  auto runs = [](int odd, const std::string& odd_format) {
    std::string si = "<si>";
    for (int i = 0; i < 200; ++i)
      si += "<r><rPr><b/><sz val='14'/>" + (i == odd ? odd_format : std::string()) + "</rPr><t>x</t></r>";
    return si + "</si>";
  };
  std::string data = SheetWith(
      "<sheetData><row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s'><v>1</v></c><c r='C1' t='s'><v>2</v></c>"
      "<c r='D1' t='s'><v>3</v></c></row></sheetData>",
      "<sst>" + runs(-1, "") + runs(0, "<i/>") + runs(117, "<color rgb='FFFF0000'/>") + runs(199, "<rFont val='Arial'/>") +
          "</sst>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  const ExcelWorksheet& sheet = book->activeSheet();
  ExcelFont uniform = sheet.font(sheet.cell(1, 1));
  EXPECT_EQ(uniform.bold, true);
  EXPECT_EQ(uniform.italic, false);
  EXPECT_EQ(uniform.size, 14.0);
  EXPECT_NE(uniform.color, std::nullopt);
  EXPECT_EQ(sheet.font(sheet.cell(1, 2)).italic, std::nullopt);
  EXPECT_EQ(sheet.font(sheet.cell(1, 2)).bold, true);
  EXPECT_EQ(sheet.font(sheet.cell(1, 3)).color, std::nullopt);
  EXPECT_EQ(sheet.font(sheet.cell(1, 4)).name, std::nullopt);
  EXPECT_EQ(sheet.font(sheet.cell(1, 4)).size, 14.0);
}

TEST(XlsxWorkbook, HostileSheetsAreRefusedOrBounded) {
  // An absurd dimension record is only a hint: the used range comes from the cells.
  std::string data = SheetWith("<dimension ref='A1:XFD1048576'/><sheetData><row r='3'><c r='C3'><v>1</v></c></row></sheetData>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  EXPECT_EQ(book->activeSheet().usedRange().rowCount(), 1);
  EXPECT_EQ(book->worksheet()->cellCount(), 1u);

  // A sheet part that inflates beyond the limit (a zip bomb of blanks) is refused, not read.
  std::string bomb = SheetWith("<sheetData>" + std::string(kSheetPartLimit, ' ') + "</sheetData>");
  EXPECT_LT(bomb.size(), kSheetPartLimit / 100);
  EXPECT_THROW(OpenXlsxWorkbookFromMemory(bomb.data(), bomb.size()), AutomationError);

  // Cells outside the grid and malformed XML are damage.
  for (const char* body : {"<sheetData><row r='1'><c r='XFE1'><v>1</v></c></row></sheetData>",
                           "<sheetData><row r='1048577'><c><v>1</v></c></row></sheetData>",
                           "<sheetData><row r='1'><c r='A1' t='s'><v>7</v></c></row></sheetData>",
                           "<sheetData><row>"}) {
    std::string bad = SheetWith(body);
    EXPECT_THROW(OpenXlsxWorkbookFromMemory(bad.data(), bad.size()), AutomationError) << body;
  }
}

// Records beyond the model's budgets are refused as too complex while the sheet is read; a sheet
// right at a budget still opens.
TEST(XlsxWorkbook, ElementBudgetsRefuseTooComplexSheets) {
  auto repeat = [](const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string thousand_cell_rows = repeat("<row>" + repeat("<c/>", 1000) + "</row>", kXlsxMaxCellRecords / 1000);
  struct Case {
    const char* name;
    std::string data;
    const char* message;  // nullptr: opens
  } cases[] = {
      {"cells at the budget", SheetWith("<sheetData>" + thousand_cell_rows + "</sheetData>"), nullptr},
      {"one cell more", SheetWith("<sheetData>" + thousand_cell_rows + "<row><c/></row></sheetData>"),
       "more than 500000 cells in a sheet"},
      {"shared strings", SheetWith("<sheetData/>", "<sst>" + repeat("<si/>", kXlsxMaxSharedStrings + 1) + "</sst>"),
       "more than 500000 shared strings"},
      {"elements of the sheet part", SheetWith("<sheetData>" + repeat("<row/>", kXlsxMaxPartElements) + "</sheetData>"),
       "more than 1000000 XML elements in one part"},
      {"attributes of the sheet part", SheetWith("<sheetData><row><c t='str'><v>" +
                                                 std::string(kXlsxMaxPartAttributes + 1, '=') + "</v></c></row></sheetData>"),
       "more than 2000000 XML attributes in one part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(OpenXlsxWorkbookFromMemory(c.data.data(), c.data.size()));
      continue;
    }
    try {
      OpenXlsxWorkbookFromMemory(c.data.data(), c.data.size());
      ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("too complex: ") + c.message), std::string::npos) << e.what();
    }
  }
}

TEST(XlsxWorkbook, ManyCellsCostWhatTheyHold) {
  // 100 000 cells, one a row: stored one by one, the used range spans them.
  std::string rows;
  for (int r = 1; r <= 100000; ++r) rows += "<row r='" + std::to_string(r) + "'><c><v>1</v></c></row>";
  std::string data = SheetWith("<sheetData>" + rows + "</sheetData>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  EXPECT_EQ(book->worksheet()->cellCount(), 100000u);
  EXPECT_EQ(book->activeSheet().usedRange().rowCount(), 100000);
  EXPECT_EQ(book->activeSheet().text(book->activeSheet().cell(100000, 1)), "1");
}

// Workbooks saved by Excel, from the shared fixtures folder.
std::string Office(const std::string& name) { return SharedFixture("office/" + name); }

// The format of the columns up to XFD (a style for whole rows or the whole sheet) does not widen the
// used range; cells, merges and other column formats do; a row with only a height or hidden flag does
// not.
TEST(XlsxWorkbook, UsedRangeIgnoresColumnFormatsToTheSheetEdge) {
  std::string data = SheetWith(
      "<cols><col min='1' max='1' width='5' style='1'/><col min='2' max='7' style='2'/><col min='8' max='16384' style='1'/>"
      "</cols>"
      "<sheetData><row r='2'><c r='B2'><v>1</v></c></row><row r='9' ht='30' customHeight='1'/>"
      "<row r='10' hidden='1'/></sheetData><mergeCells count='1'><mergeCell ref='C3:E4'/></mergeCells>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  CellArea used = book->activeSheet().usedRange();
  EXPECT_EQ(ColumnLetters(used.first_col) + std::to_string(used.first_row) + ":" + ColumnLetters(used.last_col) +
                std::to_string(used.last_row),
            "B2:G4");
}

// Real workbooks saved by Excel with such columns: the range ends at the last cell's column.
TEST(XlsxWorkbook, UsedRangeOfExcelWorkbooksWithFormattedColumns) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  struct Case {
    const char* file;
    const char* range;
  } cases[] = {{"49156.xlsx", "A1:EF104"}, {"FillWithoutColor.xlsx", "B3:O61"}, {"Tables.xlsx", "A1:L26"}};
  for (const Case& c : cases) {
    auto real = OpenXlsxWorkbook(Office(c.file));
    CellArea a = real->activeSheet().usedRange();
    EXPECT_EQ(ColumnLetters(a.first_col) + std::to_string(a.first_row) + ":" + ColumnLetters(a.last_col) +
                  std::to_string(a.last_row),
              c.range)
        << c.file;
  }
}

TEST(XlsxWorkbook, SeriesNamesResolveIntoOtherSheets) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  // Excel's file names its series by cells of a hidden data sheet, without cached texts.
  auto book = OpenXlsxWorkbook(Office("123233_charts.xlsx"));
  ASSERT_TRUE(book->chart());
  ASSERT_GE(book->chart()->seriesCount(), 2);
  EXPECT_EQ(book->chart()->seriesUtf8(1).name, "Camping Equipment");
  EXPECT_EQ(book->chart()->seriesUtf8(2).name, "Golf Equipment");
}

// A sheet that a series name points into is read under the same element budget as the graded sheet.
TEST(XlsxWorkbook, SheetsNamedBySeriesKeepTheElementBudget) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  TempDir dir;
  std::string path = dir / "charts.xlsx";
  std::filesystem::copy_file(Office("123233_charts.xlsx"), path);
  std::string rows = "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>";
  for (std::size_t i = 0; i < kXlsxMaxPartElements; ++i) rows += "<row/>";
  rows += "</sheetData></worksheet>";
  int error = 0;
  zip_t* z = zip_open(path.c_str(), 0, &error);
  ASSERT_TRUE(z);
  for (const char* data_sheet : {"xl/worksheets/Sheet2.xml", "xl/worksheets/Sheet3.xml", "xl/worksheets/Sheet4.xml",
                                 "xl/worksheets/Sheet5.xml"})
    ASSERT_EQ(zip_file_add(z, data_sheet, zip_source_buffer(z, rows.data(), rows.size(), 0), ZIP_FL_OVERWRITE) < 0, false);
  ASSERT_EQ(zip_close(z), 0);
  try {
    OpenXlsxWorkbook(path);
    ADD_FAILURE() << "opened";
  } catch (const AutomationError& e) {
    EXPECT_NE(std::string(e.what()).find("too complex: more than 1000000 XML elements"), std::string::npos) << e.what();
  }
}

TEST(XlsxWorkbook, MaxDigitWidthFromFontMetrics) {
  struct Case {
    const char* font;
    double size;
    int pixels;
  } cases[] = {
      {"Calibri", 11, 7}, {"Arial", 10, 7},   {"Arial", 12, 8},     {"Times New Roman", 12, 8},
      {"Cambria", 11, 7}, {"Courier New", 10, 7}, {"宋体", 11, 8},  {"宋体", 12, 8},
      {"等线", 11, 8},    {"Tahoma", 10, 7},  {"No Such Font", 10, 7}, {"某字体", 11, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(MaxDigitWidth(c.font, c.size), c.pixels) << c.font << " " << c.size;
}

// A .xls converted by LibreOffice keeps its cells' built-in formats (id 14 is the short date of the
// emulated locale), so it shows the same texts as its .xlsx twin saved by Excel.
TEST(XlsxWorkbook, ConvertedXlsKeepsBuiltinFormats) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  if (!HaveDocumentConverter()) GTEST_SKIP() << "no office suite (soffice) to convert the .xls";
  auto ids = ReadXlsBuiltinFormats(Office("Formatting.xls"), "Sheet1");
  ASSERT_TRUE(ids.count({2, 2}));
  EXPECT_EQ(ids.at({2, 2}), 14);
  EXPECT_FALSE(ids.count({3, 2}));  // yyyy/mm/dd is the file's own format
  EXPECT_TRUE(ReadXlsBuiltinFormats(Office("Formatting.xls"), "No such sheet").empty());
  EXPECT_TRUE(ReadXlsBuiltinFormats(Office("Formatting.xlsx"), "Sheet1").empty());

  ConvertedDocument conversion = ConvertLegacyDocument(Office("Formatting.xls"), "xlsx");
  ASSERT_FALSE(conversion.path().empty()) << conversion.error();
  auto converted = OpenXlsxWorkbook(conversion.path());
  const ExcelWorksheet& sheet = converted->activeSheet();
  EXPECT_EQ(sheet.text(sheet.cell(2, 2)), "11/24/2006");  // the converter's own code for id 14
  converted->keepBuiltinFormats(ReadXlsBuiltinFormats(Office("Formatting.xls"), converted->sheetName()));
  auto twin = OpenXlsxWorkbook(Office("Formatting.xlsx"));
  EXPECT_EQ(sheet.text(sheet.cell(2, 2)), "2006/11/24");
  for (int row = 1; row <= 13; ++row)
    for (int col = 1; col <= 2; ++col)
      EXPECT_EQ(sheet.text(sheet.cell(row, col)), twin->activeSheet().text(twin->activeSheet().cell(row, col)))
          << ColumnLetters(col) << row;
}


// A workbook of one sheet with a style sheet: `formats` are the custom numFmts, each cellXfs entry
// after the default uses the numFmt id of the same place in `xf_formats`.
std::string StyledBook(const std::string& num_fmts, const std::vector<int>& xf_formats, const std::string& sheet_body,
                       const std::string& shared_strings = "<sst/>") {
  std::string xfs = "<xf numFmtId='0'/>";
  for (int id : xf_formats) xfs += "<xf numFmtId='" + std::to_string(id) + "' applyNumberFormat='1'/>";
  std::string rels = kWorkbookRels;
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id='rId3' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "styles' Target='styles.xml'/>");
  return MakeZip({{"xl/workbook.xml", kWorkbook},
                  {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/sharedStrings.xml", shared_strings},
                  {"xl/styles.xml", "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                                    "<numFmts>" + num_fmts + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>"},
                  {"xl/worksheets/sheet1.xml", "<worksheet xmlns='http://schemas.openxmlformats.org/"
                                               "spreadsheetml/2006/main'><cols><col min='1' max='3' width='40' "
                                               "customWidth='1'/></cols>" + sheet_body + "</worksheet>"}});
}

std::string NumFmt(int id, const std::string& code) {
  std::string escaped;
  for (char c : code) escaped += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
  return "<numFmt numFmtId='" + std::to_string(id) + "' formatCode=\"" + escaped + "\"/>";
}

TEST(XlsxCellText, BlankTextsRunsAndEscapesAreKept) {
  std::string data = SheetWith(
      "<sheetData><row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s'><v>1</v></c><c r='C1' t='s'><v>2</v></c>"
      "<c r='D1' t='inlineStr'><is><t xml:space='preserve'>  </t></is></c>"
      "<c r='E1' t='s'><v>3</v></c></row></sheetData>",
      "<sst><si><t xml:space='preserve'>   </t></si>"
      "<si><r><t>Rich</t></r><r><rPr><b/></rPr><t xml:space='preserve'> </t></r><r><t>Text</t></r></si>"
      "<si><t>a_x000D_b_x005F_x0041_c_x0041_</t></si>"
      "<si><t>_xD83D__xDE00_ _x00e9_ _x12_</t></si></sst>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  const XlsxWorksheet& sheet = *book->worksheet();
  EXPECT_EQ(sheet.textUtf8(1, 1), "   ");
  EXPECT_EQ(sheet.textUtf8(1, 2), "Rich Text");
  EXPECT_EQ(sheet.textUtf8(1, 3), "a\rb_x0041_cA");
  EXPECT_EQ(sheet.textUtf8(1, 4), "  ");
  EXPECT_EQ(sheet.textUtf8(1, 5), "\xF0\x9F\x98\x80 \xC3\xA9 _x12_");
}

TEST(XlsxCellText, CellsShowTheirOwnFormatCodes) {
  std::string data = StyledBook(
      NumFmt(164, "000-0000-0000") + NumFmt(165, "@\" kg\"") + NumFmt(166, "[DBNum2][$-804]General\"元\""),
      {164, 165, 166},
      "<sheetData><row r='1'><c r='A1' s='1'><v>13912345678</v></c><c r='B1' s='2' t='inlineStr'><is><t>5</t></is></c>"
      "<c r='C1' s='3'><v>45</v></c></row></sheetData>");
  auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  const XlsxWorksheet& sheet = *book->worksheet();
  EXPECT_EQ(sheet.textUtf8(1, 1), "139-1234-5678");
  EXPECT_EQ(sheet.textUtf8(1, 2), "5 kg");
  EXPECT_EQ(sheet.textUtf8(1, 3), "肆拾伍元");
  EXPECT_EQ(book->activeSheet().text(sheet.cell(1, 3)), Utf8ToGbk("肆拾伍元"));
}

// The cell-by-cell reads answer what text() and font() answer for the same cell, member by member.
void ExpectCellByCellReadsAgree(const ExcelWorksheet& sheet, int last_row, int last_col) {
  std::string text_room;
  ExcelFont font_room;
  for (int r = 1; r <= last_row; ++r)
    for (int c = 1; c <= last_col; ++c) {
      CellArea cell = sheet.cell(r, c);
      EXPECT_EQ(sheet.cellText(r, c, text_room), sheet.text(cell).value()) << r << "," << c;
      ExcelFont whole = sheet.font(cell);
      const ExcelFont& one = sheet.cellFont(r, c, font_room);
      EXPECT_EQ(one.name, whole.name) << r << "," << c;
      EXPECT_EQ(one.size, whole.size) << r << "," << c;
      EXPECT_EQ(one.color, whole.color) << r << "," << c;
      EXPECT_EQ(one.bold, whole.bold) << r << "," << c;
      EXPECT_EQ(one.italic, whole.italic) << r << "," << c;
      EXPECT_EQ(one.underline, whole.underline) << r << "," << c;
    }
}

TEST(XlsxCellText, CellByCellReadsAnswerAsTextAndFont) {
  // Numbers, dates, Chinese texts (GBK), hidden columns and merged areas.
  auto model = OpenXlsxWorkbook(Fixture("model.xlsx"));
  ExpectCellByCellReadsAgree(model->activeSheet(), 10, 13);
  // Texts through a text section, inline and shared, ASCII or not, plain or in runs of their own.
  std::string data = StyledBook(
      NumFmt(164, "@\" kg\""), {164},
      "<sheetData><row r='1'><c r='A1' s='1' t='inlineStr'><is><t>5</t></is></c><c r='B1' t='s'><v>0</v></c>"
      "<c r='C1' s='1' t='s'><v>1</v></c><c r='D1' t='s'><v>2</v></c><c r='E1' t='inlineStr'><is><t>中文</t></is></c>"
      "</row><row r='2'><c r='A2' t='s'><v>3</v></c><c r='C2' t='e'><v>#N/A</v></c></row></sheetData>",
      std::string("<sst><si><t>plain</t></si><si><t>六</t></si>") + kTextsInRuns + "</sst>");
  auto styled = OpenXlsxWorkbookFromMemory(data.data(), data.size());
  const ExcelWorksheet& sheet = styled->activeSheet();
  ExpectCellByCellReadsAgree(sheet, 3, 6);
  std::string room;
  EXPECT_EQ(sheet.cellText(1, 1, room), "5 kg");
  EXPECT_EQ(sheet.cellText(1, 3, room), Utf8ToGbk("六 kg"));
  ExcelFont font_room;
  EXPECT_EQ(sheet.cellFont(1, 4, font_room).bold, std::nullopt);  // runs that differ
  EXPECT_THROW(sheet.cellText(0, 1, room), AutomationError);
  EXPECT_THROW(sheet.cellFont(1, 0, font_room), AutomationError);
}

TEST(XlsxCellText, FormatCodesBeyondExcelsLimitsMakeTheWorkbookDamaged) {
  const std::string cell = "<sheetData><row r='1'><c r='A1' s='1'><v>1</v></c></row></sheetData>";
  struct Case {
    std::string code;
    bool refused;
  } cases[] = {
      {std::string(255, '0'), false},
      {std::string(256, '0'), true},
      {std::string(3'900'000, '0'), true},
      {std::string(64 * 1024, '#'), true},
      {"0;0;0;@", false},
      {[] {
         std::string many;
         for (int i = 0; i < 10000; ++i) many += "0;";
         return many;
       }(),
       true},
      {std::string(10000, '[') + "0", true},
  };
  for (const Case& c : cases) {
    std::string data = StyledBook(NumFmt(164, c.code), {164}, cell);
    if (c.refused) {
      try {
        OpenXlsxWorkbookFromMemory(data.data(), data.size());
        ADD_FAILURE() << "accepted a code of " << c.code.size() << " bytes";
      } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
      }
    } else {
      auto book = OpenXlsxWorkbookFromMemory(data.data(), data.size());
      EXPECT_FALSE(book->worksheet()->textUtf8(1, 1).empty()) << c.code;
    }
  }
}

}  // namespace
