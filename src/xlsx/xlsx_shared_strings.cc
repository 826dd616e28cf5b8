#include "xlsx/xlsx_shared_strings.h"

#include <string_view>

#include "common/automation_error.h"
#include "common/text.h"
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

// Appends a text with its escapes decoded: "_xHHHH_" stands for the UTF-16 unit HHHH, characters XML
// cannot carry among them ("_x000D_" is a carriage return); "_x005F_" escapes an underscore that
// would otherwise start one (ECMA-376 Part 1, 22.9.2.19 ST_Xstring). Two escapes may make a
// surrogate pair.
void AppendDecoded(std::string_view s, std::string* out) {
  for (size_t i = 0; i < s.size();) {
    // Text up to the next underscore is copied as it is: most texts have none.
    size_t underscore = s.find('_', i);
    if (underscore == std::string_view::npos) {
      out->append(s, i);
      return;
    }
    out->append(s, i, underscore - i);
    i = underscore;
    int unit = EscapedUnit(s, i);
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

bool SameColor(const std::optional<XlsxColor>& a, const std::optional<XlsxColor>& b) {
  if (!a || !b) return !a && !b;
  return a->kind == b->kind && a->rgb == b->rgb && a->index == b->index && a->tint == b->tint;
}

// The runs of a rich text matter to its cell's font only through whether each property agrees
// across them. A long list is cut to the runs that show every difference: for each property the
// first runs with up to three distinct values (with three, two of them are given and differ, so the
// property is mixed whatever the cell's font), for colours up to 64 markups, as several markups
// can name one colour. The cell's font comes out the same, without a pass over every run per cell.
std::vector<XlsxRunFormat> RepresentativeRuns(std::vector<XlsxRunFormat> runs) {
  constexpr size_t kFew = 24;
  if (runs.size() <= kFew) return runs;
  std::vector<bool> keep(runs.size(), false);
  keep[0] = true;
  auto mark = [&](size_t limit, auto same) {
    std::vector<size_t> seen = {0};
    for (size_t i = 1; i < runs.size() && seen.size() < limit; ++i) {
      bool known = false;
      for (size_t k : seen) known = known || same(runs[k], runs[i]);
      if (!known) seen.push_back(i), keep[i] = true;
    }
  };
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.has_format == b.has_format; });
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.name == b.name; });
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.size == b.size; });
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.bold == b.bold; });
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.italic == b.italic; });
  mark(3, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return a.underline == b.underline; });
  mark(64, [](const XlsxRunFormat& a, const XlsxRunFormat& b) { return SameColor(a.color, b.color); });
  std::vector<XlsxRunFormat> out;
  for (size_t i = 0; i < runs.size(); ++i)
    if (keep[i]) out.push_back(std::move(runs[i]));
  return out;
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

void XlsxSharedStrings::appendText(pugi::xml_node item, std::string* out) {
  // Phonetic runs (<rPh>) are reading aids and not part of the text. The first <t> comes first,
  // then the runs' texts; one look at the children finds the <t> and whether there are runs.
  pugi::xml_node t;
  bool has_runs = false;
  for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
    if (!t && XmlIs(n, "t")) t = n;
    else has_runs = has_runs || XmlIs(n, "r");
  }
  if (t) AppendText(t, out);
  if (has_runs) XmlForEach(item, "r", [&](pugi::xml_node r) { AppendText(XmlChild(r, "t"), out); });
}

std::string XlsxSharedStrings::readText(pugi::xml_node item, std::vector<XlsxRunFormat>* runs) {
  std::string text;
  if (!runs) {
    appendText(item, &text);
    return text;
  }
  if (pugi::xml_node t = XmlChild(item, "t")) AppendText(t, &text);
  XmlForEach(item, "r", [&](pugi::xml_node r) {
    AppendText(XmlChild(r, "t"), &text);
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
      runs_.back() = RepresentativeRuns(std::move(runs));
    }
  });
}

const std::vector<XlsxRunFormat>& XlsxSharedStrings::runs(size_t index) const {
  static const std::vector<XlsxRunFormat> kNone;
  return index < runs_.size() ? runs_[index] : kNone;
}
