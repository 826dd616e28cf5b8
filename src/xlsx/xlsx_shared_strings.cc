#include "xlsx/xlsx_shared_strings.h"

#include "common/automation_error.h"
#include "ooxml/xml_util.h"
#include "xlsx/xlsx_limits.h"

namespace {

void AppendText(pugi::xml_node t, std::string* out) {
  for (pugi::xml_node n = t.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) *out += n.value();
}

}  // namespace

XlsxFont XlsxRunFormat::over(const XlsxFont& cell_font) const {
  if (!has_format) return cell_font;
  XlsxFont f = cell_font;
  if (name) f.name = *name;
  if (size) f.size = *size;
  if (color) f.color = *color;
  f.bold = bold;
  f.italic = italic;
  f.underline = underline;
  return f;
}

std::string XlsxSharedStrings::readText(pugi::xml_node item, std::vector<XlsxRunFormat>* runs) {
  // Phonetic runs (<rPh>) are reading aids and not part of the text.
  std::string text;
  if (pugi::xml_node t = XmlChild(item, "t")) AppendText(t, &text);
  XmlForEach(item, "r", [&](pugi::xml_node r) {
    AppendText(XmlChild(r, "t"), &text);
    if (!runs) return;
    XlsxRunFormat run;
    if (pugi::xml_node rpr = XmlChild(r, "rPr")) {
      run.has_format = true;
      if (pugi::xml_node n = XmlChild(rpr, "rFont")) run.name = n.attribute("val").value();
      if (pugi::xml_node n = XmlChild(rpr, "sz")) run.size = n.attribute("val").as_double();
      if (pugi::xml_node n = XmlChild(rpr, "color")) run.color = ParseXlsxColor(n);
      XlsxFont flags = ReadXlsxFont(rpr, XlsxFont{});
      run.bold = flags.bold;
      run.italic = flags.italic;
      run.underline = flags.underline;
    }
    runs->push_back(run);
  });
  return text;
}

void XlsxSharedStrings::read(pugi::xml_node sst) {
  XmlForEach(sst, "si", [&](pugi::xml_node si) {
    if (texts_.size() >= kXlsxMaxSharedStrings) ThrowTooComplex("shared strings", kXlsxMaxSharedStrings);
    std::vector<XlsxRunFormat> runs;
    texts_.push_back(readText(si, &runs));
    bool any_format = false;
    for (const XlsxRunFormat& r : runs) any_format |= r.has_format;
    if (any_format) {
      runs_.resize(texts_.size());
      runs_.back() = std::move(runs);
    }
  });
}

const std::vector<XlsxRunFormat>& XlsxSharedStrings::runs(size_t index) const {
  static const std::vector<XlsxRunFormat> kNone;
  return index < runs_.size() ? runs_[index] : kNone;
}
