/*
 * Reads the styles part into tables of fonts, fills, borders and cell formats, plus a map of the
 * workbook's own number-format codes, and answers lookups by the integer ids that cells carry. The
 * constructor puts one default entry in each table. read replaces a table only when the markup
 * gave at least one record, so index 0 always exists. cellFormat and font fall back to index 0 for
 * an out-of-range id, while fill and border fall back to an empty static. Each kind of record is
 * taken only up to kMaxStyleRecords, and ReadXlsxFont is shared with rich-text runs, which lay a
 * run's properties over a base font.
 */
#include "xlsx/xlsx_styles.h"

#include <algorithm>

#include "xlsx/number_format.h"
#include "common/automation_error.h"
#include "ooxml/xml_util.h"

namespace {

// Counts above this are not styles anyone made; they only cost memory.
constexpr size_t kMaxStyleRecords = 65536;

// A missing side and a "none" style both come out as an empty style, so callers test only for "".
XlsxBorderSide ReadSide(pugi::xml_node side) {
  XlsxBorderSide out;
  if (!side) return out;
  out.style = side.attribute("style").value();
  if (out.style == "none") out.style.clear();
  out.color = ParseXlsxColor(XmlChild(side, "color"));
  return out;
}

}  // namespace

// base is taken by value, so the caller's font is unchanged.
XlsxFont ReadXlsxFont(pugi::xml_node element, XlsxFont base) {
  // Bold, italic and underline are on only where the element says so; name, size and colour fall back
  // to the base (a run without <sz> keeps the cell's size).
  base.bold = XmlBoolVal(XmlChild(element, "b"), false);
  base.italic = XmlBoolVal(XmlChild(element, "i"), false);
  base.underline.clear();
  if (pugi::xml_node u = XmlChild(element, "u")) {
    pugi::xml_attribute val = u.attribute("val");
    // A bare <u/> gives "single", <u val="double"/> gives "double", and <u val="none"/> gives "".
    base.underline = val ? val.value() : "single";
    if (base.underline == "none") base.underline.clear();
  }
  if (pugi::xml_node name = XmlChild(element, "name")) base.name = name.attribute("val").value();
  else if (pugi::xml_node rfont = XmlChild(element, "rFont")) base.name = rfont.attribute("val").value();
  // An <sz> without a number in val keeps the base size, for example the default 11.
  if (pugi::xml_node sz = XmlChild(element, "sz")) base.size = sz.attribute("val").as_double(base.size);
  if (pugi::xml_node color = XmlChild(element, "color")) base.color = ParseXlsxColor(color);
  return base;
}

// With one entry in each table, lookups never index an empty vector, even for a workbook without a
// styles part.
XlsxStyles::XlsxStyles() {
  fonts_.emplace_back();
  fills_.emplace_back();
  borders_.emplace_back();
  formats_.emplace_back();
}

void XlsxStyles::read(pugi::xml_node sheet) {
  XmlForEach(XmlChild(sheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
    // Codes beyond the cap are dropped silently. A repeated numFmtId overwrites the earlier code.
    if (num_fmts_.size() >= kMaxStyleRecords) return;
    const char* code = f.attribute("formatCode").value();
    std::string why;
    // An unacceptable format code refuses the whole workbook, unlike over-cap records, which are
    // only dropped.
    if (!IsAcceptableFormatCode(code, &why)) throw AutomationError("the workbook is damaged: " + why);
    num_fmts_[f.attribute("numFmtId").as_int()] = code;
  });
  // Records are gathered in locals, so an empty <fonts> (or fills, borders, cellXfs) keeps the
  // constructor's defaults.
  std::vector<XlsxFont> fonts;
  XmlForEach(XmlChild(sheet, "fonts"), "font", [&](pugi::xml_node f) {
    if (fonts.size() < kMaxStyleRecords) fonts.push_back(ReadXlsxFont(f, XlsxFont{}));
  });
  std::vector<XlsxFill> fills;
  XmlForEach(XmlChild(sheet, "fills"), "fill", [&](pugi::xml_node f) {
    if (fills.size() >= kMaxStyleRecords) return;
    XlsxFill fill;
    if (pugi::xml_node p = XmlChild(f, "patternFill")) {
      fill.pattern = p.attribute("patternType").value();
      if (fill.pattern == "none") fill.pattern.clear();
      fill.fg = ParseXlsxColor(XmlChild(p, "fgColor"));
      fill.bg = ParseXlsxColor(XmlChild(p, "bgColor"));
    } else if (pugi::xml_node g = XmlChild(f, "gradientFill")) {
      // A gradient reports as a solid fill in the colour of its first stop.
      fill.pattern = "solid";
      // XmlPath follows the first <stop> to its <color>.
      fill.fg = ParseXlsxColor(XmlPath(g, {"stop", "color"}));
    }
    fills.push_back(fill);
  });
  std::vector<XlsxBorder> borders;
  XmlForEach(XmlChild(sheet, "borders"), "border", [&](pugi::xml_node b) {
    if (borders.size() >= kMaxStyleRecords) return;
    // Strict-conformance files name the sides start/end instead of left/right.
    XlsxBorder border;
    // left falls back to start and right to end when the transitional name is absent.
    border.left = ReadSide(XmlChild(b, "left") ? XmlChild(b, "left") : XmlChild(b, "start"));
    border.right = ReadSide(XmlChild(b, "right") ? XmlChild(b, "right") : XmlChild(b, "end"));
    border.top = ReadSide(XmlChild(b, "top"));
    border.bottom = ReadSide(XmlChild(b, "bottom"));
    borders.push_back(border);
  });
  std::vector<XlsxCellFormat> formats;
  XmlForEach(XmlChild(sheet, "cellXfs"), "xf", [&](pugi::xml_node x) {
    if (formats.size() >= kMaxStyleRecords) return;
    // Excel uses the ids of the cell's own xf; the apply* flags only govern how a cell style
    // (cellStyleXfs) was merged in when the file was written.
    XlsxCellFormat f;
    // A missing id attribute reads as 0, which points at the default entry of its table.
    f.num_fmt = x.attribute("numFmtId").as_int();
    f.font = x.attribute("fontId").as_int();
    f.fill = x.attribute("fillId").as_int();
    f.border = x.attribute("borderId").as_int();
    if (pugi::xml_node a = XmlChild(x, "alignment")) {
      f.horizontal = a.attribute("horizontal").value();
      f.vertical = a.attribute("vertical").value();
    }
    formats.push_back(f);
  });
  // A table is replaced only when it is non-empty, which keeps index 0 valid for the fallbacks
  // below.
  if (!fonts.empty()) fonts_ = std::move(fonts);
  if (!fills.empty()) fills_ = std::move(fills);
  if (!borders.empty()) borders_ = std::move(borders);
  if (!formats.empty()) formats_ = std::move(formats);
  colors_.readIndexedColors(XmlChild(sheet, "colors"));
}

const XlsxCellFormat& XlsxStyles::cellFormat(int index) const {
  // A negative or too large id, such as s="70" with three xfs, gets formats_[0] instead of
  // failing.
  return index >= 0 && static_cast<size_t>(index) < formats_.size() ? formats_[index] : formats_[0];
}
const XlsxFont& XlsxStyles::font(int index) const {
  return index >= 0 && static_cast<size_t>(index) < fonts_.size() ? fonts_[index] : fonts_[0];
}
const XlsxFill& XlsxStyles::fill(int index) const {
  // An unknown fill id gives a fill with an empty pattern, that is no fill.
  static const XlsxFill kNoFill;
  return index >= 0 && static_cast<size_t>(index) < fills_.size() ? fills_[index] : kNoFill;
}
const XlsxBorder& XlsxStyles::border(int index) const {
  static const XlsxBorder kNoBorder;
  return index >= 0 && static_cast<size_t>(index) < borders_.size() ? borders_[index] : kNoBorder;
}

// The workbook's own codes are looked up first, so a numFmt that reuses a built-in id such as 14
// overrides the built-in code.
std::string XlsxStyles::numberFormat(int id) const {
  auto it = num_fmts_.find(id);
  if (it != num_fmts_.end()) return it->second;
  return BuiltinNumberFormat(id);
}
