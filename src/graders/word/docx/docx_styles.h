// The style sheet (word/styles.xml): document defaults and the paragraph, character and table
// styles with their basedOn chains, and the resolution of a run's formatting through them.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "graders/word/docx/docx_properties.h"

struct DocxTheme;

// One side of w:tblBorders.
struct DocxBorderLine {
  bool none = true;  // val none or nil: no line
  int size = 0;      // w:sz, eighths of a point
  int color_index = 0;
};
// top, left, bottom, right, insideH, insideV
using DocxBorders = std::array<std::optional<DocxBorderLine>, 6>;
DocxBorders ParseBorders(pugi::xml_node tbl_borders);

// A style with everything its basedOn chain gives it (the derived style winning).
struct DocxStyleChain {
  RawParaProps ppr;
  RawRunProps rpr;
  DocxBorders borders;
};

// A run's formatting after resolution.
struct ResolvedRun {
  float size = 10;
  std::string ascii, h_ansi, east_asia, complex, hint;
  bool bold = false, italic = false, emboss = false, vanish = false;
  int color = 0;
  float kerning = 0, spacing = 0;
  int scaling = 100, underline = 0;
  DocxShading shading;
};

class DocxStyles {
 public:
  static DocxStyles Parse(std::string styles_xml, const DocxTheme& theme);

  // The chain of style `id`; nullptr for an unknown id.
  const DocxStyleChain* chain(const std::string& id) const;
  const std::string& defaultParagraphStyle() const { return default_paragraph_; }
  const std::string& defaultTableStyle() const { return default_table_; }
  const RawParaProps& defaultParaProps() const { return defaults_ppr_; }

  // Paragraph properties of a paragraph: defaults, table style, paragraph style, direct.
  RawParaProps resolveParagraph(const std::string& table_style, const RawParaProps& direct) const;
  // A run of a paragraph whose direct paragraph properties are `para` (for its style).
  ResolvedRun resolveRun(const std::string& table_style, const RawParaProps& para,
                         const RawRunProps& direct) const;

 private:
  RawRunProps defaults_rpr_;
  RawParaProps defaults_ppr_;
  std::string default_paragraph_, default_table_, default_character_;
  std::map<std::string, DocxStyleChain> chains_;
};
