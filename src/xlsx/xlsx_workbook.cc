#include "xlsx/xlsx_workbook.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "common/automation_error.h"
#include "common/markup_budget.h"
#include "xlsx/cell_reference.h"
#include "ooxml/xml_util.h"
#include "xlsx/xlsx_limits.h"

namespace {

// Relationship id -> target of the internal relationships of part `source`.
std::map<std::string, const PackageRelationship*> RelationshipsById(const OpcPackage& package, const std::string& source) {
  std::map<std::string, const PackageRelationship*> out;
  for (const PackageRelationship& rel : package.relationships(source))
    if (!rel.external) out.emplace(rel.id, &rel);
  return out;
}

// "worksheet", "chartsheet", ... of a relationship type URI.
std::string TypeName(const std::string& type) {
  size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

struct SheetEntry {
  std::string name;
  std::string part;
  std::string kind;  // worksheet, chartsheet, ...
  bool visible = true;
};

// The first chart that a drawing part shows, in the drawing's order of anchors (the order of
// ChartObjects); "" when it shows none.
std::string FirstChartOfDrawing(const OpcPackage& package, const std::string& drawing) {
  if (drawing.empty() || !package.hasPart(drawing)) return "";
  pugi::xml_document doc = package.readXml(drawing, kSmallPartLimit);
  pugi::xml_node chart = doc.find_node([](pugi::xml_node n) { return XmlIs(n, "chart") && XmlAttr(n, "id"); });
  if (!chart) return "";
  auto rels = RelationshipsById(package, drawing);
  auto it = rels.find(XmlAttr(chart, "id").value());
  return it == rels.end() ? "" : it->second->target;
}

std::string DrawingOf(const OpcPackage& package, const std::string& sheet_part, const std::string& drawing_id) {
  if (drawing_id.empty()) return "";
  auto rels = RelationshipsById(package, sheet_part);
  auto it = rels.find(drawing_id);
  return it == rels.end() ? "" : it->second->target;
}

// Sheets read only to name chart series, and the cells a series name may join.
constexpr size_t kMaxNamedSheets = 16;
constexpr long long kMaxNameCells = 256;

// Sheet names compare without case, as Excel compares them.
bool SameSheetName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "'My ''Data'''!$B$1" -> sheet "My 'Data'", cells "$B$1"; a reference without a sheet gives "".
bool SplitSheetReference(const std::string& reference, std::string* sheet, std::string* cells) {
  size_t bang = reference.rfind('!');
  if (bang == std::string::npos) {
    sheet->clear();
    *cells = reference;
    return true;
  }
  std::string name = reference.substr(0, bang);
  *cells = reference.substr(bang + 1);
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      unquoted += name[i];
      if (name[i] == '\'' && name[i + 1] == '\'') ++i;
    }
    name = unquoted;
  }
  *sheet = name;
  return !name.empty();
}

// A large part (a sheet, the shared strings) parsed for `use`, with its elements counted on the
// bytes first: millions of empty elements fit in a few megabytes, and their tree alone would cost
// hundreds. The tree is built in place over the part's bytes (no second copy of a large part), so
// it is handed to `use` while they live.
template <typename Use>
auto WithCountedXml(const OpcPackage& package, const std::string& name, std::size_t limit, Use use) {
  std::string data = package.readPart(name, limit);
  CheckMarkupBudget(data, kXlsxMaxPartElements, kXlsxMaxPartAttributes);
  pugi::xml_document doc;
  // A text of blanks only (<t> </t>) is a text: the blanks are kept where they are an element's
  // only content.
  if (!doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                               pugi::encoding_utf8))
    throw AutomationError("the workbook is damaged: part " + name + " is not well-formed XML");
  return use(static_cast<const pugi::xml_document&>(doc));
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const OpcPackage& package) : parts_(std::make_shared<XlsxWorkbookParts>()) {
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
    WithCountedXml(package, sst, kSharedStringsLimit,
                   [&](const pugi::xml_document& doc) { parts_->shared_strings.read(doc.document_element()); });

  auto rels = RelationshipsById(package, workbook_part);
  std::vector<SheetEntry> sheets;
  XmlForEach(XmlChild(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
    auto it = rels.find(XmlAttr(s, "id").value());
    if (it == rels.end()) return;
    std::string state = s.attribute("state").value();
    sheets.push_back({s.attribute("name").value(), it->second->target, TypeName(it->second->type), state.empty() || state == "visible"});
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
    sheet_ = WithCountedXml(package, entry.part, kSheetPartLimit, [&](const pugi::xml_document& doc) {
      return std::make_unique<XlsxWorksheet>(doc, parts_);
    });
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
  // A series name without a cached text is the shown text of the cell it names, on any sheet of
  // the workbook (Excel recalculates it on opening). Other sheets are read when first named.
  std::map<std::string, std::unique_ptr<XlsxWorksheet>> other_sheets;
  auto resolve = [&](const std::string& reference) -> std::string {
    std::string sheet_name;
    std::string cells;
    if (!SplitSheetReference(reference, &sheet_name, &cells)) return "";
    const XlsxWorksheet* sheet = nullptr;
    if (sheet_name.empty() || SameSheetName(sheet_name, sheet_name_)) {
      sheet = sheet_.get();
    } else {
      for (const SheetEntry& entry : sheets) {
        if (entry.kind != "worksheet" || !SameSheetName(entry.name, sheet_name)) continue;
        auto it = other_sheets.find(entry.part);
        if (it == other_sheets.end() && other_sheets.size() < kMaxNamedSheets)
          it = other_sheets.emplace(entry.part, WithCountedXml(package, entry.part, kSheetPartLimit,
                                                               [&](const pugi::xml_document& doc) {
                                                                 return std::make_unique<XlsxWorksheet>(doc, parts_);
                                                               })).first;
        if (it != other_sheets.end()) sheet = it->second.get();
        break;
      }
    }
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!sheet || !ParseAreaReference(cells, &r1, &c1, &r2, &c2)) return "";
    // A name taken from several cells joins their texts with blanks.
    std::string out;
    long long count = 0;
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2 && ++count <= kMaxNameCells; ++c) {
        std::string text = sheet->textUtf8(r, c);
        if (!text.empty()) out += (out.empty() ? "" : " ") + text;
      }
    return out;
  };
  if (!chart_part.empty()) chart_ = std::make_unique<XlsxChart>(package.readXml(chart_part, kSmallPartLimit), resolve);
  else chart_place_.clear();
}

const ExcelWorksheet& XlsxWorkbook::activeSheet() const {
  if (!sheet_) throw AutomationError("the workbook has no worksheet");
  return *sheet_;
}

std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbook(const std::string& path) {
  return std::make_unique<XlsxWorkbook>(OpcPackage::OpenFile(path));
}

std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbookFromMemory(const void* data, size_t size) {
  return std::make_unique<XlsxWorkbook>(OpcPackage::OpenBuffer(std::string_view(static_cast<const char*>(data), size)));
}
