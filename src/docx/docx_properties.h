// Formatting as the markup states it (w:rPr, w:pPr), one level of the style hierarchy at a time:
// every member is optional, so that levels can be laid over each other the way Word resolves
// formatting (document defaults, table style, paragraph style, character style, direct formatting).
#pragma once

#include <optional>
#include <string>

#include <pugixml.hpp>

struct DocxTheme;

// w:shd
struct DocxShading {
  int texture = 0;     // WdTextureIndex
  int background = 0;  // WdColorIndex of w:fill
  int foreground = 0;  // WdColorIndex of w:color
  bool operator==(const DocxShading&) const = default;
};

struct RawRunProps {
  // Font names of the four slots of w:rFonts, theme references already resolved to names.
  std::optional<std::string> ascii, h_ansi, east_asia, complex;
  std::optional<std::string> hint;
  std::optional<int> half_points;  // w:sz
  // Toggle properties: a style that sets one flips it; direct formatting sets it.
  std::optional<bool> bold, italic, emboss, vanish;
  std::optional<int> color;              // Word's Font.Color value
  std::optional<int> kern_half_points;   // w:kern
  std::optional<int> spacing_twips;      // w:spacing
  std::optional<int> scaling;            // w:w
  std::optional<int> underline;          // WdUnderline
  std::optional<DocxShading> shading;    // w:shd
  std::string style;                     // w:rStyle
};

struct RawParaProps {
  std::string style;  // w:pStyle
  std::optional<int> alignment;  // WdParagraphAlignment
  std::optional<int> before, before_lines, after, after_lines, line;
  std::optional<bool> before_auto, after_auto;
  std::optional<int> left, left_chars, right, right_chars;
  std::optional<int> first_line, first_line_chars, hanging, hanging_chars;

  bool operator==(const RawParaProps&) const = default;
  // Whether these name a style and nothing else, as most paragraphs' own properties do.
  bool onlyStyle() const {
    RawParaProps bare;
    bare.style = style;
    return *this == bare;
  }
};

// `over` wins wherever it says something.
void LayRunProps(RawRunProps& base, const RawRunProps& over);
void LayParaProps(RawParaProps& base, const RawParaProps& over);

// Parse a w:rPr or w:pPr element (an empty node gives nothing).
RawRunProps ParseRunProps(pugi::xml_node rpr, const DocxTheme& theme);
RawParaProps ParseParaProps(pugi::xml_node ppr);
DocxShading ParseShading(pugi::xml_node shd);

// ST_OnOff: a bare element is on; "0", "false", "off" are off.
bool OnOffValue(pugi::xml_node element);
// WdColorIndex of an ST_HexColor value: "auto" 0, the sixteen palette colours 1..16, any other
// colour wdUndefined.
int ColorIndexOf(const char* hex);
// Integer attribute, or nullopt when absent or not a number.
std::optional<int> IntAttribute(pugi::xml_node element, const char* name);
// A measure attribute in `units_per_point` units: a bare number is in those units already (twips
// 20, half-points 2); Strict documents may give a number with a unit instead ("8pt", "12.95pt",
// "1.5cm"; ECMA-376 Part 1, 22.9.2.15 ST_UniversalMeasure), rounded to the nearest unit.
std::optional<int> MeasureAttribute(pugi::xml_node element, const char* name, int units_per_point);
