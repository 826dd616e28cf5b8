#include "xlsx/xlsx_shared_strings.h"

#include <string_view>

#include "common/automation_error.h"
#include "ooxml/xml_util.h"
#include "xlsx/xlsx_limits.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at s[i], or -1.
int EscapedUnit(std::string_view s, size_t i) {
  if (s.size() - i < 7 || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = HexValue(s[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

void AppendUtf8(unsigned cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6);
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12);
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18);
    *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends a text with its escapes decoded: "_xHHHH_" stands for the UTF-16 unit HHHH, characters XML
// cannot carry among them ("_x000D_" is a carriage return); "_x005F_" escapes an underscore that
// would otherwise start one (ECMA-376 Part 1, 22.9.2.19 ST_Xstring). Two escapes may make a
// surrogate pair.
void AppendDecoded(std::string_view s, std::string* out) {
  for (size_t i = 0; i < s.size();) {
    int unit = s[i] == '_' ? EscapedUnit(s, i) : -1;
    if (unit < 0) {
      *out += s[i++];
      continue;
    }
    i += 7;
    unsigned cp = static_cast<unsigned>(unit);
    if (unit >= 0xD800 && unit < 0xDC00) {
      int low = EscapedUnit(s, i);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<unsigned>(low - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(cp, out);
  }
}

void AppendText(pugi::xml_node t, std::string* out) {
  for (pugi::xml_node n = t.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) AppendDecoded(n.value(), out);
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
