#include "docx/docx_styles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/automation_error.h"
#include "common/markup_budget.h"
#include "docx/docx_limits.h"
#include "docx/docx_theme.h"
#include "docx/style_sheet_scan.h"
#include "docx/word_automation.h"

namespace {

struct RawStyle {
  std::string type, based_on;
  RawParaProps ppr;
  RawRunProps rpr;
  DocxBorders borders;
  std::optional<DocxShading> shading;
  std::map<int, DocxAreaFormat> areas;
  std::optional<int> row_band, column_band;
};

const char* const kAreaNames[kTableAreaCount] = {
    "wholeTable", "band1Horz", "band2Horz", "band1Vert", "band2Vert", "firstCol", "lastCol",
    "firstRow",   "lastRow",   "nwCell",    "neCell",    "swCell",    "seCell"};

void LayArea(DocxAreaFormat& base, const DocxAreaFormat& over) {
  LayParaProps(base.ppr, over.ppr);
  LayRunProps(base.rpr, over.rpr);
  if (over.shading) base.shading = over.shading;
}

}  // namespace

DocxBorders ParseBorders(pugi::xml_node tbl_borders) {
  DocxBorders out;
  if (!tbl_borders) return out;
  static const char* const kSides[6][2] = {{"w:top", nullptr},      {"w:left", "w:start"},
                                           {"w:bottom", nullptr},   {"w:right", "w:end"},
                                           {"w:insideH", nullptr},  {"w:insideV", nullptr}};
  for (int i = 0; i < 6; ++i) {
    pugi::xml_node side = tbl_borders.child(kSides[i][0]);
    if (!side && kSides[i][1]) side = tbl_borders.child(kSides[i][1]);
    if (!side) continue;
    DocxBorderLine line;
    const char* val = side.attribute("w:val").as_string();
    line.none = !*val || std::strcmp(val, "none") == 0 || std::strcmp(val, "nil") == 0;
    line.size = IntAttribute(side, "w:sz").value_or(0);
    line.color_index = ColorIndexOf(side.attribute("w:color").as_string());
    out[i] = line;
  }
  return out;
}

namespace {

RawStyle ReadStyle(pugi::xml_node s, const DocxTheme& theme) {
  RawStyle style;
  style.type = s.attribute("w:type").as_string("paragraph");
  style.based_on = s.child("w:basedOn").attribute("w:val").as_string();
  style.ppr = ParseParaProps(s.child("w:pPr"));
  style.rpr = ParseRunProps(s.child("w:rPr"), theme);
  pugi::xml_node tblpr = s.child("w:tblPr");
  style.borders = ParseBorders(tblpr.child("w:tblBorders"));
  if (pugi::xml_node shd = s.child("w:tcPr").child("w:shd")) style.shading = ParseShading(shd);
  style.row_band = IntAttribute(tblpr.child("w:tblStyleRowBandSize"), "w:val");
  style.column_band = IntAttribute(tblpr.child("w:tblStyleColBandSize"), "w:val");
  for (pugi::xml_node c : s.children("w:tblStylePr")) {
    const char* type = c.attribute("w:type").as_string();
    for (int a = 0; a < kTableAreaCount; ++a) {
      if (std::strcmp(type, kAreaNames[a]) != 0 || style.areas.count(a)) continue;
      DocxAreaFormat area;
      area.ppr = ParseParaProps(c.child("w:pPr"));
      area.rpr = ParseRunProps(c.child("w:rPr"), theme);
      if (pugi::xml_node shd = c.child("w:tcPr").child("w:shd")) area.shading = ParseShading(shd);
      style.areas[a] = std::move(area);
    }
  }
  return style;
}

}  // namespace

struct DocxStyles::Sheet {
  // One w:style element: what a chain needs to be walked, and the element read when it is resolved.
  // An outlined sheet parses a style's markup (its bytes in `xml`) the first time it is read.
  struct StyleElement {
    std::string based_on;
    pugi::xml_node node;
    StyleSheetOutline::Range markup;
  };

  std::string xml;  // the trees point into it
  pugi::xml_document dom;  // the whole sheet, when it could not be outlined
  std::vector<std::unique_ptr<pugi::xml_document>> fragments;  // of an outlined sheet, as parsed
  DocxTheme theme;
  std::unordered_map<std::string, StyleElement> styles;  // the first definition of each id
  std::unordered_map<std::string, DocxStyleChain> chains;  // resolved so far

  // The styles of the chain of `id`, the style itself first; a cycle is cut where it repeats, an
  // overlong chain is refused.
  std::vector<StyleElement*> walk(const std::string& id) {
    std::vector<StyleElement*> chain;
    const std::string* at = &id;
    for (;;) {
      auto it = styles.find(*at);
      if (it == styles.end()) break;
      bool seen = false;
      for (const StyleElement* c : chain) seen = seen || c == &it->second;
      if (seen) break;
      if (chain.size() >= kDocxMaxStyleChain) ThrowTooComplex("styles in one basedOn chain", kDocxMaxStyleChain);
      chain.push_back(&it->second);
      at = &it->second.based_on;
      if (at->empty()) break;
    }
    return chain;
  }

  // The element of an outlined range, parsed in place: the ranges of a sheet never overlap.
  pugi::xml_node parse(StyleSheetOutline::Range range) {
    auto fragment = std::make_unique<pugi::xml_document>();
    if (!fragment->load_buffer_inplace(xml.data() + range.begin, range.end - range.begin, pugi::parse_default))
      throw AutomationError("the document's style sheet is damaged");
    fragments.push_back(std::move(fragment));
    return fragments.back()->first_child();
  }

  DocxStyleChain resolve(const std::vector<StyleElement*>& chain) {
    DocxStyleChain resolved;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      StyleElement& element = **it;
      if (!element.node) element.node = parse(element.markup);
      RawStyle style = ReadStyle(element.node, theme);
      LayParaProps(resolved.ppr, style.ppr);
      LayRunProps(resolved.rpr, style.rpr);
      for (int i = 0; i < 6; ++i)
        if (style.borders[i]) resolved.borders[i] = style.borders[i];
      if (style.shading) resolved.shading = style.shading;
      if (style.row_band) resolved.row_band = std::max(1, *style.row_band);
      if (style.column_band) resolved.column_band = std::max(1, *style.column_band);
      for (const auto& [a, area] : style.areas) LayArea(resolved.areas[a], area);
    }
    return resolved;
  }
};

DocxStyles DocxStyles::Parse(std::string styles_xml, const DocxTheme& theme) {
  CheckMarkupBudget(styles_xml, kDocxMaxPartElements, kDocxMaxPartAttributes);
  auto sheet = std::make_shared<Sheet>();
  sheet->xml = std::move(styles_xml);
  sheet->theme = theme;

  DocxStyles out;
  auto add = [&](std::string id, std::string_view type, bool is_default, Sheet::StyleElement element) {
    if (sheet->styles.count(id)) return;  // the first definition of an id counts
    if (sheet->styles.size() >= kDocxMaxStyles) ThrowTooComplex("styles", kDocxMaxStyles);
    if (is_default) {
      if (type == "paragraph" && out.default_paragraph_.empty()) out.default_paragraph_ = id;
      if (type == "table" && out.default_table_.empty()) out.default_table_ = id;
      if (type == "character" && out.default_character_.empty()) out.default_character_ = id;
    }
    sheet->styles.emplace(std::move(id), std::move(element));
  };
  pugi::xml_node defaults;
  StyleSheetOutline outline;
  if (OutlineStyleSheet(sheet->xml, &outline)) {
    // Only the styles a document names are parsed, when it names them.
    if (!outline.defaults.empty()) defaults = sheet->parse(outline.defaults);
    for (StyleSheetOutline::Style& s : outline.styles)
      add(std::move(s.id), s.type, s.is_default, Sheet::StyleElement{std::move(s.based_on), {}, s.markup});
  } else {
    // Parsed in place: the tree points into the text, which saves a copy of the part.
    if (!sheet->dom.load_buffer_inplace(sheet->xml.data(), sheet->xml.size(), pugi::parse_default))
      throw AutomationError("the document's style sheet is damaged");
    pugi::xml_node root = sheet->dom.child("w:styles");
    if (!root) throw AutomationError("the document's style sheet is damaged");
    defaults = root.child("w:docDefaults");
    for (pugi::xml_node s : root.children("w:style"))
      add(s.attribute("w:styleId").as_string(), s.attribute("w:type").as_string("paragraph"),
          s.attribute("w:default").as_bool(), Sheet::StyleElement{s.child("w:basedOn").attribute("w:val").as_string(), s, {}});
  }
  out.defaults_rpr_ = ParseRunProps(defaults.child("w:rPrDefault").child("w:rPr"), theme);
  out.defaults_ppr_ = ParseParaProps(defaults.child("w:pPrDefault").child("w:pPr"));
  // Every chain is walked now, so that a style sheet with an overlong chain is refused whether or not
  // the document uses that style; the properties are read when a chain is first asked for.
  for (const auto& entry : sheet->styles) sheet->walk(entry.first);
  out.sheet_ = std::move(sheet);
  return out;
}

const DocxStyleChain* DocxStyles::chain(const std::string& id) const {
  if (!sheet_) return nullptr;
  auto resolved = sheet_->chains.find(id);
  if (resolved != sheet_->chains.end()) return &resolved->second;
  if (!sheet_->styles.count(id)) return nullptr;
  return &sheet_->chains.emplace(id, sheet_->resolve(sheet_->walk(id))).first->second;
}

DocxTableLook ParseTableLook(pugi::xml_node look) {
  DocxTableLook out;
  if (!look) {
    // Without w:tblLook the bands apply and the first and last rows and columns do not.
    return out;
  }
  // The transitional form keeps the flags in a hexadecimal w:val (ECMA-376 2nd ed. 17.4.56);
  // the named attributes win where present.
  long bits = std::strtol(look.attribute("w:val").as_string("0"), nullptr, 16);
  auto flag = [&](const char* name, long bit) {
    pugi::xml_attribute a = look.attribute(name);
    if (!a) return (bits & bit) != 0;
    const char* v = a.as_string();
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0;
  };
  out.first_row = flag("w:firstRow", 0x0020);
  out.last_row = flag("w:lastRow", 0x0040);
  out.first_column = flag("w:firstColumn", 0x0080);
  out.last_column = flag("w:lastColumn", 0x0100);
  out.no_row_bands = flag("w:noHBand", 0x0200);
  out.no_column_bands = flag("w:noVBand", 0x0400);
  return out;
}

// Conditional table formatting (w:tblStylePr): the regions a cell lies in, laid over the style in
// Office's order. Bands are counted after a first row or column that has its own format
// (inferred from how Word shows banded tables with a header row).
DocxStyleChain CellStyleLevel(const DocxStyleChain& style, const DocxTableLook& look, int row, int rows,
                              int column, int columns) {
  DocxStyleChain out;
  out.ppr = style.ppr;
  out.rpr = style.rpr;
  out.shading = style.shading;
  bool applies[kTableAreaCount] = {};
  applies[kWholeTable] = true;
  bool first_row = look.first_row && row == 0, last_row = look.last_row && row == rows - 1;
  bool first_col = look.first_column && column == 0, last_col = look.last_column && column == columns - 1;
  if (!look.no_row_bands && !first_row && !last_row) {
    int band = (row - (look.first_row ? 1 : 0)) / style.row_band;
    applies[band % 2 == 0 ? kBand1Horz : kBand2Horz] = true;
  }
  if (column >= 0 && !look.no_column_bands && !first_col && !last_col) {
    int band = (column - (look.first_column ? 1 : 0)) / style.column_band;
    applies[band % 2 == 0 ? kBand1Vert : kBand2Vert] = true;
  }
  applies[kFirstCol] = first_col;
  applies[kLastCol] = last_col;
  applies[kFirstRow] = first_row;
  applies[kLastRow] = last_row;
  applies[kNwCell] = first_row && first_col;
  applies[kNeCell] = first_row && last_col;
  applies[kSwCell] = last_row && first_col;
  applies[kSeCell] = last_row && last_col;
  for (const auto& [a, area] : style.areas) {  // ascending TableArea: Office's order
    if (!applies[a]) continue;
    LayParaProps(out.ppr, area.ppr);
    // Toggle properties are laid, not flipped, within the table style's own regions.
    LayRunProps(out.rpr, area.rpr);
    if (area.shading) out.shading = area.shading;
  }
  return out;
}

RawParaProps DocxStyles::resolveParagraph(const DocxStyleChain* table_level,
                                          const RawParaProps& direct) const {
  RawParaProps out = defaults_ppr_;
  if (table_level) LayParaProps(out, table_level->ppr);
  const std::string& style = direct.style.empty() ? default_paragraph_ : direct.style;
  if (const DocxStyleChain* p = chain(style)) LayParaProps(out, p->ppr);
  LayParaProps(out, direct);
  return out;
}

// Order of application (ECMA-376 17.7.2): document defaults, table style, paragraph style, run
// (character) style, direct formatting. Toggle properties (bold, italic, emboss, hidden) in styles
// do not set but flip the value (17.7.3): each style level whose chain turns one on inverts it;
// direct formatting sets it outright.
ResolvedRun DocxStyles::resolveRun(const DocxStyleChain* table_level, const RawParaProps& para,
                                   const RawRunProps& direct) const {
  RawRunProps merged = defaults_rpr_;
  bool bold = defaults_rpr_.bold.value_or(false), italic = defaults_rpr_.italic.value_or(false);
  bool emboss = defaults_rpr_.emboss.value_or(false), vanish = defaults_rpr_.vanish.value_or(false);
  auto level = [&](const DocxStyleChain* c) {
    if (!c) return;
    LayRunProps(merged, c->rpr);
    if (c->rpr.bold.value_or(false)) bold = !bold;
    if (c->rpr.italic.value_or(false)) italic = !italic;
    if (c->rpr.emboss.value_or(false)) emboss = !emboss;
    if (c->rpr.vanish.value_or(false)) vanish = !vanish;
  };
  level(table_level);
  level(chain(para.style.empty() ? default_paragraph_ : para.style));
  level(chain(direct.style.empty() ? default_character_ : direct.style));
  LayRunProps(merged, direct);
  if (direct.bold) bold = *direct.bold;
  if (direct.italic) italic = *direct.italic;
  if (direct.emboss) emboss = *direct.emboss;
  if (direct.vanish) vanish = *direct.vanish;

  ResolvedRun out;
  // Size: w:sz in half-points; with no w:sz anywhere Word uses 10 points.
  out.size = merged.half_points ? *merged.half_points / 2.0f : 10.0f;
  // With no font anywhere Word falls back to Times New Roman for every slot.
  out.ascii = merged.ascii.value_or("Times New Roman");
  out.h_ansi = merged.h_ansi.value_or(out.ascii);
  out.east_asia = merged.east_asia.value_or(out.ascii);
  out.complex = merged.complex.value_or(out.ascii);
  out.hint = merged.hint.value_or("");
  out.bold = bold;
  out.italic = italic;
  out.emboss = emboss;
  out.vanish = vanish;
  // Font.Color: see ParseColor; no colour anywhere is wdColorAutomatic.
  out.color = merged.color.value_or(kWordColorAutomatic);
  // Font.Kerning: the smallest size that is kerned, in points = w:kern half-points / 2; 0 when off
  // (Font.Kerning documentation; the unit follows ECMA-376 17.3.2.19).
  out.kerning = merged.kern_half_points.value_or(0) / 2.0f;
  // Font.Spacing: w:spacing in twips / 20, negative when condensed (ECMA-376 17.3.2.35).
  out.spacing = merged.spacing_twips.value_or(0) / 20.0f;
  // Font.Scaling: w:w in percent, 100 when absent (ECMA-376 17.3.2.43).
  out.scaling = merged.scaling.value_or(100);
  // Font.Underline: WdUnderline, 0 (wdUnderlineNone) when absent.
  out.underline = merged.underline.value_or(0);
  // Font.Shading: texture and the two colour indexes of w:shd, all 0 when absent.
  out.shading = merged.shading.value_or(DocxShading{});
  return out;
}
