#include "xlsx/xlsx_chart.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "common/automation_error.h"
#include "common/text.h"
#include "platform/code_page.h"
#include "xlsx/cell_reference.h"
#include "ooxml/xml_util.h"

namespace {

constexpr size_t kMaxSeries = 255;  // Excel's limit of series in a chart

// Chart.Type (dispatch id 108) is the Excel 5 property, kept hidden beside ChartType. It answers in
// the gallery constants that Series.Type documents (xlArea 1, xlBar 2, xlColumn 3, xlLine 4, xlPie 5,
// xlRadar -4151, xlXYScatter -4169, xlDoughnut -4120, xl3DArea -4098, xl3DBar -4099, xl3DColumn
// -4100, xl3DLine -4101, xl3DPie -4102, xl3DSurface -4103, xlCombination -4111), not in the
// XlChartType values of ChartType: a clustered column chart is 3 here, not 51. Variants (stacked,
// clustered, with markers) share their gallery constant.
int GalleryType(pugi::xml_node group) {
  const char* name = XmlLocalName(group.name());
  bool bar = std::strcmp(XmlVal(group, "barDir", "col"), "bar") == 0;
  if (!std::strcmp(name, "areaChart")) return 1;
  if (!std::strcmp(name, "barChart")) return bar ? 2 : 3;
  if (!std::strcmp(name, "lineChart") || !std::strcmp(name, "stockChart")) return 4;
  if (!std::strcmp(name, "pieChart") || !std::strcmp(name, "ofPieChart")) return 5;
  if (!std::strcmp(name, "radarChart")) return -4151;
  if (!std::strcmp(name, "scatterChart")) return -4169;
  if (!std::strcmp(name, "doughnutChart")) return -4120;
  if (!std::strcmp(name, "area3DChart")) return -4098;
  if (!std::strcmp(name, "bar3DChart")) return bar ? -4099 : -4100;
  if (!std::strcmp(name, "line3DChart")) return -4101;
  if (!std::strcmp(name, "pie3DChart")) return -4102;
  if (!std::strcmp(name, "surfaceChart") || !std::strcmp(name, "surface3DChart")) return -4103;
  if (!std::strcmp(name, "bubbleChart")) return 15;  // xlBubble: no Excel 5 constant exists
  return 0;
}

bool IsChartGroup(pugi::xml_node n) {
  const char* name = XmlLocalName(n.name());
  size_t len = std::strlen(name);
  return n.type() == pugi::node_element && len > 5 && std::strcmp(name + len - 5, "Chart") == 0;
}

// First cached text of a strRef/numRef, or the literal of a <c:v>.
std::string CachedText(pugi::xml_node ref) {
  pugi::xml_node cache = XmlChild(ref, "strCache");
  if (!cache) cache = XmlChild(ref, "numCache");
  pugi::xml_node pt = XmlChild(cache, "pt");
  return XmlChild(pt, "v").child_value();
}

// A literal array as Excel shows it in a formula: {1,2,3} or {"a","b"}.
std::string LiteralArray(pugi::xml_node lit, bool strings) {
  std::vector<std::pair<int, std::string>> points;
  XmlForEach(lit, "pt", [&](pugi::xml_node pt) {
    points.emplace_back(pt.attribute("idx").as_int(), XmlChild(pt, "v").child_value());
  });
  std::sort(points.begin(), points.end());
  std::string out = "{";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out += ",";
    out += strings ? "\"" + points[i].second + "\"" : points[i].second;
  }
  return out + "}";
}

// The reference or literal of a data source element (c:cat, c:val, c:xVal, c:yVal, c:bubbleSize).
std::string SourceText(pugi::xml_node source) {
  if (!source) return "";
  for (const char* ref : {"numRef", "strRef", "multiLvlStrRef"})
    if (pugi::xml_node r = XmlChild(source, ref)) return NormalizeSheetQuoting(XmlChild(r, "f").child_value());
  if (pugi::xml_node lit = XmlChild(source, "numLit")) return LiteralArray(lit, false);
  if (pugi::xml_node lit = XmlChild(source, "strLit")) return LiteralArray(lit, true);
  return "";
}

// Data labels are shown when a dLbls element turns on one of its show* parts and is not deleted.
std::optional<bool> LabelsShown(pugi::xml_node dlbls) {
  if (!dlbls) return std::nullopt;
  if (XmlBoolVal(XmlChild(dlbls, "delete"), false)) return false;
  for (const char* part : {"showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize"})
    if (XmlBoolVal(XmlChild(dlbls, part), false)) return true;
  // Single labels (c:dLbl) shown on their own count too.
  bool any = false;
  XmlForEach(dlbls, "dLbl", [&](pugi::xml_node l) {
    if (XmlBoolVal(XmlChild(l, "delete"), false)) return;
    for (const char* part : {"showVal", "showCatName", "showSerName", "showPercent"})
      any |= XmlBoolVal(XmlChild(l, part), false);
  });
  return any;
}

std::string RichText(pugi::xml_node rich) {
  // Paragraphs of a rich title are separated by a line feed, the line break of a chart text.
  std::string out;
  bool first = true;
  XmlForEach(rich, "p", [&](pugi::xml_node p) {
    if (!first) out += "\n";
    first = false;
    XmlForEach(p, "r", [&](pugi::xml_node r) { out += XmlChild(r, "t").child_value(); });
    XmlForEach(p, "fld", [&](pugi::xml_node r) { out += XmlChild(r, "t").child_value(); });
  });
  return out;
}

bool NeedsQuotes(const std::string& sheet) {
  if (sheet.empty()) return true;
  unsigned char first = static_cast<unsigned char>(sheet[0]);
  if (first >= '0' && first <= '9') return true;
  for (unsigned char c : sheet)
    if (!(c >= 0x80 || std::isalnum(c) || c == '_' || c == '.')) return true;
  // A name that reads as a cell reference (A1, XFD5) or R1C1 reference must be quoted.
  int r = 0, col = 0;
  if (ParseCellReference(sheet, &r, &col)) return true;
  if ((sheet[0] == 'R' || sheet[0] == 'r' || sheet[0] == 'C' || sheet[0] == 'c') &&
      sheet.find_first_not_of("RrCc0123456789") == std::string::npos)
    return true;
  return false;
}

}  // namespace

std::string NormalizeSheetQuoting(const std::string& reference) {
  // Handles "'Sheet'!$A$1" and "('S'!$A$1,'S'!$B$1)" alike: every quoted sheet name followed by "!".
  std::string out;
  for (size_t i = 0; i < reference.size();) {
    if (reference[i] != '\'') {
      out += reference[i++];
      continue;
    }
    std::string name;
    size_t j = i + 1;
    for (; j < reference.size(); ++j) {
      if (reference[j] == '\'') {
        if (j + 1 < reference.size() && reference[j + 1] == '\'') {
          name += '\'';
          ++j;
          continue;
        }
        break;
      }
      name += reference[j];
    }
    bool bang = j + 1 < reference.size() && reference[j + 1] == '!';
    if (bang && !NeedsQuotes(name)) out += name;
    else out += reference.substr(i, j + 1 - i);
    i = j + 1;
  }
  return out;
}

XlsxChart::XlsxChart(const pugi::xml_document& doc, const CellResolver& resolve) {
  pugi::xml_node space = doc.document_element();
  pugi::xml_node chart = XmlChild(space, "chart");
  if (!XmlIs(space, "chartSpace") || !chart) throw AutomationError("the workbook is damaged: a chart part is unreadable");
  pugi::xml_node plot = XmlChild(chart, "plotArea");
  std::vector<pugi::xml_node> groups;
  for (pugi::xml_node n = plot.first_child(); n; n = n.next_sibling())
    if (IsChartGroup(n)) groups.push_back(n);
  if (!groups.empty()) {
    type_ = GalleryType(groups[0]);
    if (groups.size() > 1) type_ = -4111;
  }

  struct Ordered {
    int order;
    ExcelSeries series;
    int type;
  };
  std::vector<Ordered> all;
  for (pugi::xml_node group : groups) {
    std::optional<bool> group_labels = LabelsShown(XmlChild(group, "dLbls"));
    XmlForEach(group, "ser", [&](pugi::xml_node ser) {
      if (all.size() >= kMaxSeries) return;
      int order = XmlAttr(XmlChild(ser, "order"), "val").as_int(static_cast<int>(all.size()));
      ExcelSeries s;
      pugi::xml_node tx = XmlChild(ser, "tx");
      std::string name_ref;
      if (pugi::xml_node ref = XmlChild(tx, "strRef")) {
        s.name = CachedText(ref);
        // Excel recalculates a name without cache from its cell when it opens the file.
        if (s.name.empty() && !XmlChild(ref, "strCache") && resolve) s.name = resolve(XmlChild(ref, "f").child_value());
        name_ref = NormalizeSheetQuoting(XmlChild(ref, "f").child_value());
      } else if (pugi::xml_node v = XmlChild(tx, "v")) {
        s.name = v.child_value();
        name_ref = "\"" + s.name + "\"";
      } else {
        // Without a name Excel calls a series by its plot order; a Chinese Excel says 系列N.
        s.name = "系列" + std::to_string(order + 1);
      }
      bool xy = XmlChild(ser, "xVal") || XmlChild(ser, "yVal");
      std::string cats = SourceText(XmlChild(ser, xy ? "xVal" : "cat"));
      std::string vals = SourceText(XmlChild(ser, xy ? "yVal" : "val"));
      s.formula = "=SERIES(" + name_ref + "," + cats + "," + vals + "," + std::to_string(order + 1);
      if (pugi::xml_node bubble = XmlChild(ser, "bubbleSize")) s.formula += "," + SourceText(bubble);
      s.formula += ")";
      s.has_data_labels = LabelsShown(XmlChild(ser, "dLbls")).value_or(group_labels.value_or(false));
      all.push_back({order, std::move(s), GalleryType(group)});
    });
  }
  std::stable_sort(all.begin(), all.end(), [](const Ordered& a, const Ordered& b) { return a.order < b.order; });
  for (Ordered& o : all) {
    series_.push_back(std::move(o.series));
    series_types_.push_back(o.type);
  }

  has_legend_ = static_cast<bool>(XmlChild(chart, "legend"));
  has_data_table_ = static_cast<bool>(XmlChild(plot, "dTable"));
  // A title shows when <c:title> is there and the automatic title is not deleted. A title without
  // text is automatic: the series name for a single series, else 图表标题. A single-series chart
  // without <c:title> also gets the automatic title unless autoTitleDeleted is set.
  bool auto_deleted = XmlBoolVal(XmlChild(chart, "autoTitleDeleted"), false);
  pugi::xml_node title = XmlChild(chart, "title");
  if (title && !auto_deleted) {
    has_title_ = true;
    pugi::xml_node tx = XmlChild(title, "tx");
    if (pugi::xml_node rich = XmlChild(tx, "rich")) title_ = RichText(rich);
    else if (pugi::xml_node ref = XmlChild(tx, "strRef")) title_ = CachedText(ref);
    else title_ = series_.size() == 1 ? series_[0].name : "图表标题";
  } else if (!title && !auto_deleted && series_.size() == 1) {
    has_title_ = true;
    title_ = series_[0].name;
  }
}

ExcelSeries XlsxChart::series(int index) const {
  if (index < 1 || index > seriesCount())
    throw AutomationError("SeriesCollection(" + std::to_string(index) + "): invalid parameter");
  ExcelSeries s = series_[index - 1];
  s.name = Utf8ToGbk(s.name);
  s.formula = Utf8ToGbk(s.formula);
  return s;
}

std::string XlsxChart::titleCaption() const { return Utf8ToGbk(title_); }
