// libFuzzer target: the workbook model on arbitrary input. The first byte chooses what the rest is:
// a whole file, or one part (sheet, styles, shared strings, chart) of an otherwise valid workbook,
// so that the XML readers are reached without the fuzzer having to find the zip format first.
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/automation_error.h"
#include "xlsx/xlsx_workbook.h"

namespace {

// Indexed by modes 0..3 of the first input byte.
const char* const kPartNames[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml",
                                  "xl/charts/chart1.xml"};

// Builds an in-memory zip of a small valid workbook in which the part `kPartNames[replaced]` holds
// `data`. The relationships chain sheet to drawing to chart, so the chart part is reached too.
std::string Package(int replaced, const std::string& data) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       "<workbook xmlns:r='r'><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='worksheets/sheet1.xml'/>"
       "<Relationship Id='rId2' Type='x/styles' Target='styles.xml'/>"
       "<Relationship Id='rId3' Type='x/sharedStrings' Target='sharedStrings.xml'/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns:r='r'><sheetData><row r='1'><c r='A1' t='s' s='1'><v>0</v></c><c r='B1'><v>2.5</v></c>"
       "</row></sheetData><mergeCells><mergeCell ref='A1:B1'/></mergeCells><drawing r:id='rId1'/></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships><Relationship Id='rId1' Type='x/drawing' Target='../drawings/drawing1.xml'/></Relationships>"},
      {"xl/drawings/drawing1.xml", "<wsDr xmlns:r='r'><anchor><chart r:id='rId1'/></anchor></wsDr>"},
      {"xl/drawings/_rels/drawing1.xml.rels",
       "<Relationships><Relationship Id='rId1' Type='x/chart' Target='../charts/chart1.xml'/></Relationships>"},
      {"xl/charts/chart1.xml",
       "<chartSpace><chart><plotArea><barChart><ser><tx><v>a</v></tx><val><numRef><f>S!$B$1</f></numRef></val>"
       "</ser></barChart></plotArea><legend/></chart></chartSpace>"},
      {"xl/styles.xml",
       "<styleSheet><fonts><font><name val='Calibri'/><sz val='11'/></font></fonts><cellXfs><xf/><xf fontId='0'/>"
       "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", "<sst><si><t>x</t></si></sst>"},
  };
  // Only the part whose name matches is replaced; the rest keep their valid bodies.
  for (auto& part : parts)
    if (part.first == kPartNames[replaced]) part.second = data;
  zip_error_t error;
  zip_error_init(&error);
  // An empty growable buffer source; `zip_source_keep` holds it past `zip_close`, so the written
  // bytes can be read back from it.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  for (const auto& [name, body] : parts)
    zip_file_add(zip, name.c_str(), zip_source_buffer(zip, body.data(), body.size(), 0), ZIP_FL_OVERWRITE);
  // Writes the archive into `out`.
  zip_close(zip);
  std::string bytes;
  zip_stat_t st;
  // If stat or open fails, the result is an empty string, which the workbook reader then receives
  // as input.
  if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
    bytes.resize(st.size);
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
  }
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

// Touches each accessor and discards the results; crashes and sanitizer reports are what count.
void Exercise(const ExcelWorkbook& book) {
  const ExcelWorksheet& sheet = book.activeSheet();
  CellArea used = sheet.usedRange();
  int cells = 0;
  // `cells` is shared by both loops, so at most 200 cells are visited however large the used range
  // is.
  for (int r = used.first_row; r <= used.last_row && cells < 200; ++r)
    for (int c = used.first_col; c <= used.last_col && cells < 200; ++c, ++cells) {
      CellArea cell = sheet.cell(r, c);
      sheet.text(cell);
      sheet.mergeCells(cell);
      sheet.font(cell);
      sheet.interior(cell);
      sheet.width(cell);
      for (int edge = kEdgeLeft; edge <= kEdgeRight; ++edge) sheet.border(cell, edge);
    }
  sheet.border(used, kEdgeTop);
  sheet.interior(used);
  if (const ExcelChart* chart = book.activeChart()) {
    // Series indexes are 1-based, so this covers every valid index.
    for (int i = 1; i <= chart->seriesCount(); ++i) chart->series(i);
    chart->titleCaption();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input has no mode byte.
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Modes 0..3 replace one part and mode 4 takes the rest as a whole file; for example, a first
  // byte of 7 gives mode 2, the shared strings.
  int mode = data[0] % 5;
  std::string file = mode == 4 ? rest : Package(mode, rest);
  try {
    // AutomationError is the expected rejection of bad input; any other exception escapes and the
    // fuzzer reports it.
    Exercise(*OpenXlsxWorkbookFromMemory(file.data(), file.size()));
  } catch (const AutomationError&) {
  }
  return 0;
}
