#include "xlsx/xlsx_workbook.h"

#include <vector>

#include "common/automation_error.h"
#include "common/markup_budget.h"
#include "xlsx/cell_reference.h"
#include "ooxml/xml_util.h"
#include "xlsx/xlsx_limits.h"

namespace {

struct SheetEntry {
  std::string name;
  std::string part;
  std::string kind;  // worksheet, chartsheet, ...
  bool visible = true;
};

// The first chart that a drawing part shows, in the drawing's order of anchors (the order of
// ChartObjects); "" when it shows none.
std::string FirstChartOfDrawing(const XlsxPackage& package, const std::string& drawing) {
  if (drawing.empty() || !package.hasPart(drawing)) return "";
  pugi::xml_document doc = package.readXml(drawing, kSmallPartLimit);
  pugi::xml_node chart = doc.find_node([](pugi::xml_node n) { return XmlIs(n, "chart") && XmlAttr(n, "id"); });
  if (!chart) return "";
  auto rels = package.relationships(drawing);
  auto it = rels.find(XmlAttr(chart, "id").value());
  return it == rels.end() ? "" : it->second.target;
}

std::string DrawingOf(const XlsxPackage& package, const std::string& sheet_part, const std::string& drawing_id) {
  if (drawing_id.empty()) return "";
  auto rels = package.relationships(sheet_part);
  auto it = rels.find(drawing_id);
  return it == rels.end() ? "" : it->second.target;
}

// A large part (a sheet, the shared strings) as readXml reads it, but with its elements counted on
// the bytes first: millions of empty elements fit in a few megabytes, and their tree alone would
// cost hundreds.
pugi::xml_document ReadCountedXml(const XlsxPackage& package, const std::string& name, std::size_t limit) {
  std::string data = package.readPart(name, limit);
  CheckMarkupBudget(data, kXlsxMaxPartElements, kXlsxMaxPartAttributes);
  pugi::xml_document doc;
  if (!doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8))
    throw AutomationError("the workbook is damaged: part " + name + " is not well-formed XML");
  return doc;
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const XlsxPackage& package) : parts_(std::make_shared<XlsxWorkbookParts>()) {
  std::string workbook_part = package.relatedPart("", "officeDocument");
  if (workbook_part.empty()) workbook_part = "xl/workbook.xml";
  if (!package.hasPart(workbook_part)) throw AutomationError("the file is not an Excel workbook: it has no workbook part");
  pugi::xml_document workbook = package.readXml(workbook_part, kSmallPartLimit);
  pugi::xml_node wb = workbook.document_element();
  parts_->date1904 = XmlAttr(XmlChild(wb, "workbookPr"), "date1904").as_bool();

  if (std::string styles = package.relatedPart(workbook_part, "styles"); !styles.empty() && package.hasPart(styles))
    parts_->styles.read(package.readXml(styles, kSmallPartLimit).document_element());
  if (std::string theme = package.relatedPart(workbook_part, "theme"); !theme.empty() && package.hasPart(theme))
    parts_->styles.colors().readTheme(package.readXml(theme, kSmallPartLimit).document_element());
  if (std::string sst = package.relatedPart(workbook_part, "sharedStrings"); !sst.empty() && package.hasPart(sst))
    parts_->shared_strings.read(ReadCountedXml(package, sst, kSharedStringsLimit).document_element());

  auto rels = package.relationships(workbook_part);
  std::vector<SheetEntry> sheets;
  XmlForEach(XmlChild(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
    auto it = rels.find(XmlAttr(s, "id").value());
    if (it == rels.end()) return;
    std::string state = s.attribute("state").value();
    sheets.push_back({s.attribute("name").value(), it->second.target, it->second.type, state.empty() || state == "visible"});
  });
  // Workbooks.Open shows the workbook with the tab that was active when it was saved.
  int active_tab = XmlChild(XmlChild(wb, "bookViews"), "workbookView").attribute("activeTab").as_int(0);
  if (active_tab < 0 || active_tab >= static_cast<int>(sheets.size())) active_tab = 0;

  // The graded sheet is the active tab when that is a worksheet, else the first visible worksheet:
  // a workbook saved with its chart sheet in front is still graded on its data.
  int sheet_index = -1;
  if (!sheets.empty() && sheets[active_tab].kind == "worksheet") sheet_index = active_tab;
  for (int pass = 0; pass < 2 && sheet_index < 0; ++pass)
    for (size_t i = 0; i < sheets.size() && sheet_index < 0; ++i)
      if (sheets[i].kind == "worksheet" && (pass == 1 || sheets[i].visible)) sheet_index = static_cast<int>(i);

  if (sheet_index >= 0) {
    const SheetEntry& entry = sheets[sheet_index];
    sheet_ = std::make_unique<XlsxWorksheet>(ReadCountedXml(package, entry.part, kSheetPartLimit), parts_);
    sheet_name_ = entry.name;
  }
  // The graded chart is the active tab when that is a chart sheet, else the first chart embedded in
  // the graded worksheet. (Excel itself has no active chart after opening unless a chart sheet is in
  // front, which would leave an embedded chart ungraded.)
  std::string chart_part;
  if (!sheets.empty() && sheets[active_tab].kind == "chartsheet") {
    const std::string& part = sheets[active_tab].part;
    pugi::xml_document cs = package.readXml(part, kSmallPartLimit);
    chart_part = FirstChartOfDrawing(package, DrawingOf(package, part, XmlAttr(XmlChild(cs.document_element(), "drawing"), "id").value()));
    chart_place_ = sheets[active_tab].name;
  }
  if (chart_part.empty() && sheet_) {
    chart_part = FirstChartOfDrawing(package, DrawingOf(package, sheets[sheet_index].part, sheet_->drawingId()));
    chart_place_ = sheet_name_;
  }
  auto resolve = [this](const std::string& reference) -> std::string {
    // Only references into the graded sheet can be answered; others stay without a name.
    size_t bang = reference.rfind('!');
    if (!sheet_ || bang == std::string::npos) return "";
    std::string sheet = reference.substr(0, bang);
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
    int row = 0, col = 0;
    if (sheet != sheet_name_ || !ParseCellReference(reference.substr(bang + 1), &row, &col)) return "";
    return sheet_->textUtf8(row, col);
  };
  if (!chart_part.empty()) chart_ = std::make_unique<XlsxChart>(package.readXml(chart_part, kSmallPartLimit), resolve);
  else chart_place_.clear();
}

const ExcelWorksheet& XlsxWorkbook::activeSheet() const {
  if (!sheet_) throw AutomationError("the workbook has no worksheet");
  return *sheet_;
}

std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbook(const std::string& path) {
  return std::make_unique<XlsxWorkbook>(XlsxPackage::openFile(path));
}

std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbookFromMemory(const void* data, size_t size) {
  return std::make_unique<XlsxWorkbook>(XlsxPackage::openMemory(data, size));
}
