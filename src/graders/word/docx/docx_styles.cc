#include "graders/word/docx/docx_styles.h"

#include <cstring>
#include <vector>

#include "common/automation_error.h"
#include "graders/word/docx/docx_theme.h"
#include "graders/word/word_automation.h"

namespace {

struct RawStyle {
  std::string type, based_on;
  RawParaProps ppr;
  RawRunProps rpr;
  DocxBorders borders;
};

constexpr int kMaxChain = 64;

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

DocxStyles DocxStyles::Parse(std::string styles_xml, const DocxTheme& theme) {
  // Parsed in place: the tree points into the text, which saves a copy of the part.
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(styles_xml.data(), styles_xml.size(), pugi::parse_default))
    throw AutomationError("the document's style sheet is damaged");
  pugi::xml_node root = doc.child("w:styles");
  if (!root) throw AutomationError("the document's style sheet is damaged");

  DocxStyles out;
  pugi::xml_node defaults = root.child("w:docDefaults");
  out.defaults_rpr_ = ParseRunProps(defaults.child("w:rPrDefault").child("w:rPr"), theme);
  out.defaults_ppr_ = ParseParaProps(defaults.child("w:pPrDefault").child("w:pPr"));

  std::map<std::string, RawStyle> raw;
  for (pugi::xml_node s : root.children("w:style")) {
    std::string id = s.attribute("w:styleId").as_string();
    if (raw.count(id)) continue;  // the first definition of an id counts
    RawStyle style;
    style.type = s.attribute("w:type").as_string("paragraph");
    style.based_on = s.child("w:basedOn").attribute("w:val").as_string();
    style.ppr = ParseParaProps(s.child("w:pPr"));
    style.rpr = ParseRunProps(s.child("w:rPr"), theme);
    style.borders = ParseBorders(s.child("w:tblPr").child("w:tblBorders"));
    if (s.attribute("w:default").as_bool()) {
      if (style.type == "paragraph" && out.default_paragraph_.empty()) out.default_paragraph_ = id;
      if (style.type == "table" && out.default_table_.empty()) out.default_table_ = id;
      if (style.type == "character" && out.default_character_.empty()) out.default_character_ = id;
    }
    raw.emplace(std::move(id), std::move(style));
  }

  // Resolve every chain once; a cycle or an overlong chain is cut where it repeats.
  for (const auto& [id, style] : raw) {
    std::vector<const RawStyle*> chain;
    std::string at = id;
    for (int n = 0; n < kMaxChain; ++n) {
      auto it = raw.find(at);
      if (it == raw.end()) break;
      bool seen = false;
      for (const RawStyle* c : chain) seen = seen || c == &it->second;
      if (seen) break;
      chain.push_back(&it->second);
      at = it->second.based_on;
      if (at.empty()) break;
    }
    DocxStyleChain resolved;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      LayParaProps(resolved.ppr, (*it)->ppr);
      LayRunProps(resolved.rpr, (*it)->rpr);
      for (int i = 0; i < 6; ++i)
        if ((*it)->borders[i]) resolved.borders[i] = (*it)->borders[i];
    }
    out.chains_.emplace(id, std::move(resolved));
  }
  return out;
}

const DocxStyleChain* DocxStyles::chain(const std::string& id) const {
  auto it = chains_.find(id);
  return it == chains_.end() ? nullptr : &it->second;
}

RawParaProps DocxStyles::resolveParagraph(const std::string& table_style,
                                          const RawParaProps& direct) const {
  RawParaProps out = defaults_ppr_;
  if (const DocxStyleChain* t = chain(table_style)) LayParaProps(out, t->ppr);
  const std::string& style = direct.style.empty() ? default_paragraph_ : direct.style;
  if (const DocxStyleChain* p = chain(style)) LayParaProps(out, p->ppr);
  LayParaProps(out, direct);
  return out;
}

// Order of application (ECMA-376 17.7.2): document defaults, table style, paragraph style, run
// (character) style, direct formatting. Toggle properties (bold, italic, emboss, hidden) in styles
// do not set but flip the value (17.7.3): each style level whose chain turns one on inverts it;
// direct formatting sets it outright.
ResolvedRun DocxStyles::resolveRun(const std::string& table_style, const RawParaProps& para,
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
  level(chain(table_style));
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
