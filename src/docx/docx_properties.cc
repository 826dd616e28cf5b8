/*
 * Turns WordprocessingML run and paragraph property elements into RawRunProps and RawParaProps,
 * whose optional fields stay empty when the element or attribute is absent. LayRunProps and
 * LayParaProps lay one level over another field by field, so a caller folds a style chain and
 * direct formatting from the base to the most specific level, and the last level laid wins.
 * Helpers turn attribute text into numbers: integers clamped to ±1e9, measures with unit suffixes
 * converted to a given number of units per point, colours to Word's integer encodings, and names
 * to Word's enumeration values through linear tables.
 */
#include "docx/docx_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "docx/docx_theme.h"
#include "docx/word_automation.h"

namespace {

// Only a present value replaces the base; an absent one keeps what lower levels gave.
template <typename T>
void Lay(std::optional<T>& base, const std::optional<T>& over) {
  if (over) base = over;
}

struct Named {
  const char* name;
  int value;
};

// Linear, case-sensitive exact match; nullopt lets each caller choose its own fallback.
std::optional<int> Lookup(const Named* table, std::size_t n, const char* name) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].name, name) == 0) return table[i].value;
  return std::nullopt;
}

// ST_Jc to WdParagraphAlignment. start/end are the newer names of left/right (ECMA-376 2nd ed.).
const Named kAlignments[] = {
    {"left", 0},   {"start", 0},        {"center", 1},      {"right", 2},
    {"end", 2},    {"both", 3},         {"distribute", 4},  {"mediumKashida", 5},
    {"highKashida", 7}, {"lowKashida", 8}, {"thaiDistribute", 9},
};

// ST_Underline to WdUnderline (the values are those of the binary format's kul codes).
const Named kUnderlines[] = {
    {"none", 0},         {"single", 1},       {"words", 2},          {"double", 3},
    {"dotted", 4},       {"thick", 6},        {"dash", 7},           {"dotDash", 9},
    {"dotDotDash", 10},  {"wave", 11},        {"dottedHeavy", 20},   {"dashedHeavy", 23},
    {"dashDotHeavy", 25}, {"dashDotDotHeavy", 26}, {"wavyHeavy", 27}, {"dashLong", 39},
    {"wavyDouble", 43},  {"dashLongHeavy", 55},
};

// ST_Shd to WdTextureIndex. The striped patterns follow ST_Shd's order against the wdTextureDark*
// and wdTexture* constants (-1..-12); pctN is N tenths of a percent, with the four patterns whose
// percentage is not whole (12.5, 37.5, 62.5, 87.5) given in full.
const Named kTextures[] = {
    {"nil", 0},          {"clear", 0},         {"solid", 1000},       {"horzStripe", -1},
    {"vertStripe", -2},  {"reverseDiagStripe", -3}, {"diagStripe", -4}, {"horzCross", -5},
    {"diagCross", -6},   {"thinHorzStripe", -7}, {"thinVertStripe", -8},
    {"thinReverseDiagStripe", -9}, {"thinDiagStripe", -10}, {"thinHorzCross", -11},
    {"thinDiagCross", -12}, {"pct12", 125},   {"pct37", 375},        {"pct62", 625},
    {"pct87", 875},
};

// WdThemeColorIndex of ST_ThemeColor.
const Named kThemeColors[] = {
    {"dark1", 0},      {"light1", 1},       {"dark2", 2},       {"light2", 3},
    {"accent1", 4},    {"accent2", 5},      {"accent3", 6},     {"accent4", 7},
    {"accent5", 8},    {"accent6", 9},      {"hyperlink", 10},  {"followedHyperlink", 11},
    {"background1", 12}, {"text1", 13},     {"background2", 14}, {"text2", 15},
};

// Null or empty text gives nullopt, as do trailing characters and values outside 0..255; for
// example "BF" gives 191 and "1G" gives nullopt.
std::optional<int> HexByte(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(text, &end, 16);
  if (*end || v < 0 || v > 255) return std::nullopt;
  return static_cast<int>(v);
}

// Font.Color:
// - w:val "auto" or no w:color: wdColorAutomatic (-16777216), documented.
// - RRGGBB: the blue-green-red integer R + 256 G + 65536 B, documented (wdColorRed = 255).
// - w:themeColor: Word reports its encoded theme colour, not the RGB of the theme:
//   0xD0000000 + (WdThemeColorIndex << 24) + (shade << 8) + tint, an absent shade or tint counting as
//   0xFF. Inferred from published tables of Word's values (accent1 gives 0xD400FFFF).
std::optional<int> ParseColor(pugi::xml_node color) {
  // A themeColor name that the table lacks falls through to w:val.
  if (!color) return std::nullopt;
  const char* theme = color.attribute("w:themeColor").as_string();
  if (*theme) {
    if (auto index = Lookup(kThemeColors, std::size(kThemeColors), theme)) {
      int shade = HexByte(color.attribute("w:themeShade").as_string()).value_or(0xFF);
      int tint = HexByte(color.attribute("w:themeTint").as_string()).value_or(0xFF);
      // For example accent1 (4) with no shade or tint: 0xD0000000 + 0x04000000 + 0xFF00 + 0xFF =
      // 0xD400FFFF, which as an int wraps to a negative value.
      unsigned v = 0xD0000000u + (static_cast<unsigned>(*index) << 24) +
                   (static_cast<unsigned>(shade) << 8) + static_cast<unsigned>(tint);
      return static_cast<int>(v);
    }
  }
  const char* val = color.attribute("w:val").as_string();
  // Anything that is not six characters long, "auto" and an absent w:val included, counts as
  // automatic.
  if (std::strlen(val) != 6) return kWordColorAutomatic;
  char* end = nullptr;
  long rgb = std::strtol(val, &end, 16);
  if (*end) return kWordColorAutomatic;
  // For example "FF8000" gives r 255, g 128, b 0, so 255 + 256 * 128 = 33023.
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r + 256 * g + 65536 * b;
}

// An absent element gives nullopt, so it does not override an inherited value.
std::optional<bool> OnOff(pugi::xml_node element) {
  if (!element) return std::nullopt;
  return OnOffValue(element);
}

std::optional<int> ValAttribute(pugi::xml_node element) { return IntAttribute(element, "w:val"); }
std::optional<int> TwipsAttribute(pugi::xml_node element, const char* name) { return MeasureAttribute(element, name, 20); }

}  // namespace

// A w:val of "0", "false" or "off" turns the property off; a missing w:val and any other text,
// unknown words included, turn it on.
bool OnOffValue(pugi::xml_node element) {
  pugi::xml_attribute val = element.attribute("w:val");
  if (!val) return true;
  const char* v = val.as_string();
  return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0);
}

// strtol stops at the first non-digit, so "12abc" gives 12; text with no leading number gives
// nullopt. Clamping to ±1e9 keeps the cast to int in range.
std::optional<int> IntAttribute(pugi::xml_node element, const char* name) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) return std::nullopt;
  const char* text = a.as_string();
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text) return std::nullopt;
  if (v > 1000000000L) v = 1000000000L;
  if (v < -1000000000L) v = -1000000000L;
  return static_cast<int>(v);
}

// A bare number is taken as already in the target units; a known suffix converts through points.
// For example "1in" with 20 units per point gives 72 * 20 = 1440, and "21" gives 21. An unknown
// suffix such as "5px" leaves the number unconverted.
std::optional<int> MeasureAttribute(pugi::xml_node element, const char* name, int units_per_point) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) return std::nullopt;
  const char* text = a.as_string();
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return std::nullopt;
  struct Unit {
    const char* name;
    double points;
  };
  static const Unit kUnits[] = {{"pt", 1}, {"pc", 12}, {"pi", 12}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}};
  double units = v;
  for (const Unit& u : kUnits)
    if (std::strcmp(end, u.name) == 0) units = v * u.points * units_per_point;
  // Rounds to the nearest unit (10.5 becomes 11) and clamps so the int cast stays in range.
  units = std::clamp(std::round(units), -1e9, 1e9);
  return static_cast<int>(units);
}

// WdColorIndex of a colour given as RRGGBB: the sixteen colours of Word's palette (wdColorIndex
// documentation; the binary format's ico table), "auto" is wdAuto (0). Word's answer for any other
// colour is not documented; this model reports wdUndefined, since no index describes it.
int ColorIndexOf(const char* hex) {
  static const Named kPalette[] = {
      {"000000", 1},  {"0000FF", 2},  {"00FFFF", 3},  {"00FF00", 4},  {"FF00FF", 5},  {"FF0000", 6},
      {"FFFF00", 7},  {"FFFFFF", 8},  {"000080", 9},  {"008080", 10}, {"008000", 11}, {"800080", 12},
      {"800000", 13}, {"808000", 14}, {"808080", 15}, {"C0C0C0", 16},
  };
  // A null pointer, an empty string and "auto" all give 0.
  if (!hex || !*hex || std::strcmp(hex, "auto") == 0) return 0;
  std::string upper;
  // ASCII upper-casing lets "ff0000" match the table; any text not in the table, whatever its
  // length, gives kWordUndefined.
  for (const char* p = hex; *p; ++p) upper += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  return Lookup(kPalette, std::size(kPalette), upper.c_str()).value_or(kWordUndefined);
}

// A pctN that the table lacks is read as N * 10, so "pct25" gives 250; the four fractional ones
// are found in the table first. Any other unknown value leaves the texture at its default.
DocxShading ParseShading(pugi::xml_node shd) {
  DocxShading out;
  const char* val = shd.attribute("w:val").as_string();
  if (auto t = Lookup(kTextures, std::size(kTextures), val)) {
    out.texture = *t;
  } else if (std::strncmp(val, "pct", 3) == 0) {
    out.texture = std::atoi(val + 3) * 10;
  }
  out.background = ColorIndexOf(shd.attribute("w:fill").as_string());
  out.foreground = ColorIndexOf(shd.attribute("w:color").as_string());
  return out;
}

// Reads only direct children of w:rPr; a missing w:rPr gives all fields empty and an empty style.
RawRunProps ParseRunProps(pugi::xml_node rpr, const DocxTheme& theme) {
  RawRunProps out;
  if (!rpr) return out;
  out.style = rpr.child("w:rStyle").attribute("w:val").as_string();
  if (pugi::xml_node fonts = rpr.child("w:rFonts")) {
    // A *Theme attribute wins over the explicit name of the same slot (ECMA-376 17.3.2.26).
    auto slot = [&](std::optional<std::string>& target, const char* name, const char* theme_name) {
      // The theme attribute is checked first and, when present, wins even if the explicit name is
      // also given.
      if (pugi::xml_attribute t = fonts.attribute(theme_name)) {
        target = theme.resolve(t.as_string());
      } else if (pugi::xml_attribute n = fonts.attribute(name)) {
        target = n.as_string();
      }
    };
    slot(out.ascii, "w:ascii", "w:asciiTheme");
    slot(out.h_ansi, "w:hAnsi", "w:hAnsiTheme");
    slot(out.east_asia, "w:eastAsia", "w:eastAsiaTheme");
    slot(out.complex, "w:cs", "w:cstheme");
    if (pugi::xml_attribute h = fonts.attribute("w:hint")) out.hint = h.as_string();
  }
  // Half points, two per point: "10.5pt" gives 21, and a bare "21" stays 21.
  out.half_points = MeasureAttribute(rpr.child("w:sz"), "w:val", 2);
  out.bold = OnOff(rpr.child("w:b"));
  out.italic = OnOff(rpr.child("w:i"));
  out.emboss = OnOff(rpr.child("w:emboss"));
  out.vanish = OnOff(rpr.child("w:vanish"));
  out.color = ParseColor(rpr.child("w:color"));
  out.kern_half_points = MeasureAttribute(rpr.child("w:kern"), "w:val", 2);
  out.spacing_twips = TwipsAttribute(rpr.child("w:spacing"), "w:val");
  out.scaling = ValAttribute(rpr.child("w:w"));
  if (pugi::xml_node u = rpr.child("w:u")) {
    // A w:u without w:val is taken as a single underline.
    const char* val = u.attribute("w:val").as_string("single");
    out.underline = Lookup(kUnderlines, std::size(kUnderlines), val).value_or(1);
  }
  if (pugi::xml_node shd = rpr.child("w:shd")) out.shading = ParseShading(shd);
  return out;
}

// A missing w:pPr gives all fields empty and an empty style.
RawParaProps ParseParaProps(pugi::xml_node ppr) {
  RawParaProps out;
  if (!ppr) return out;
  // The four elements read here, each the first of its name, found in one walk over the children:
  // every paragraph of a document has its properties read.
  pugi::xml_node style, jc, sp, ind;
  for (pugi::xml_node child : ppr.children()) {
    const char* name = child.name();
    // Children without the w: prefix are skipped before any name is compared.
    if (name[0] != 'w' || name[1] != ':') continue;
    pugi::xml_node* slot = std::strcmp(name + 2, "pStyle") == 0    ? &style
                           : std::strcmp(name + 2, "jc") == 0      ? &jc
                           : std::strcmp(name + 2, "spacing") == 0 ? &sp
                           : std::strcmp(name + 2, "ind") == 0     ? &ind
                                                                   : nullptr;
    // A later duplicate of the same name is ignored.
    if (slot && !*slot) *slot = child;
  }
  // Without w:pStyle the attribute of the null node reads as an empty string, which LayParaProps
  // treats as no style.
  out.style = style.attribute("w:val").as_string();
  // An unknown w:val gives nullopt, so it does not override an inherited alignment.
  if (jc) out.alignment = Lookup(kAlignments, std::size(kAlignments), jc.attribute("w:val").as_string());
  if (sp) {
    out.before = TwipsAttribute(sp, "w:before");
    out.before_lines = IntAttribute(sp, "w:beforeLines");
    out.after = TwipsAttribute(sp, "w:after");
    out.after_lines = IntAttribute(sp, "w:afterLines");
    out.line = TwipsAttribute(sp, "w:line");
    if (sp.attribute("w:beforeAutospacing")) out.before_auto = sp.attribute("w:beforeAutospacing").as_bool();
    if (sp.attribute("w:afterAutospacing")) out.after_auto = sp.attribute("w:afterAutospacing").as_bool();
  }
  if (ind) {
    // The older name is read first, so when both are present w:left wins over w:start.
    auto either = [&](const char* a, const char* b) {
      auto v = TwipsAttribute(ind, a);
      return v ? v : TwipsAttribute(ind, b);
    };
    out.left = either("w:left", "w:start");
    out.left_chars = either("w:leftChars", "w:startChars");
    out.right = either("w:right", "w:end");
    out.right_chars = either("w:rightChars", "w:endChars");
    out.first_line = TwipsAttribute(ind, "w:firstLine");
    out.first_line_chars = IntAttribute(ind, "w:firstLineChars");
    out.hanging = TwipsAttribute(ind, "w:hanging");
    out.hanging_chars = IntAttribute(ind, "w:hangingChars");
  }
  return out;
}

// Every optional field is laid the same way; the style name replaces the base only when it is
// non-empty.
void LayRunProps(RawRunProps& base, const RawRunProps& over) {
  Lay(base.ascii, over.ascii);
  Lay(base.h_ansi, over.h_ansi);
  Lay(base.east_asia, over.east_asia);
  Lay(base.complex, over.complex);
  Lay(base.hint, over.hint);
  Lay(base.half_points, over.half_points);
  Lay(base.bold, over.bold);
  Lay(base.italic, over.italic);
  Lay(base.emboss, over.emboss);
  Lay(base.vanish, over.vanish);
  Lay(base.color, over.color);
  Lay(base.kern_half_points, over.kern_half_points);
  Lay(base.spacing_twips, over.spacing_twips);
  Lay(base.scaling, over.scaling);
  Lay(base.underline, over.underline);
  Lay(base.shading, over.shading);
  if (!over.style.empty()) base.style = over.style;
}

void LayParaProps(RawParaProps& base, const RawParaProps& over) {
  if (!over.style.empty()) base.style = over.style;
  Lay(base.alignment, over.alignment);
  Lay(base.before, over.before);
  Lay(base.before_lines, over.before_lines);
  Lay(base.after, over.after);
  Lay(base.after_lines, over.after_lines);
  Lay(base.line, over.line);
  Lay(base.before_auto, over.before_auto);
  Lay(base.after_auto, over.after_auto);
  Lay(base.left, over.left);
  Lay(base.left_chars, over.left_chars);
  Lay(base.right, over.right);
  Lay(base.right_chars, over.right_chars);
  // firstLine and hanging exclude each other (ECMA-376 17.3.1.12): a level that gives one of them
  // cancels the other one inherited from below.
  if (over.first_line || over.first_line_chars) {
    base.hanging.reset();
    base.hanging_chars.reset();
  }
  if (over.hanging || over.hanging_chars) {
    base.first_line.reset();
    base.first_line_chars.reset();
  }
  // The resets run before the values are laid, so a level that gives both keeps both. For example,
  // a base with hanging 360 under a level with firstLine 720 ends with first_line 720 and no
  // hanging.
  Lay(base.first_line, over.first_line);
  Lay(base.first_line_chars, over.first_line_chars);
  Lay(base.hanging, over.hanging);
  Lay(base.hanging_chars, over.hanging_chars);
}
