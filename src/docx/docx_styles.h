// The style sheet (word/styles.xml): document defaults and the paragraph, character and table
// styles with their basedOn chains, and the resolution of a run's formatting through them.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "docx/docx_properties.h"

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

// The regions of a table that a table style can format on their own (w:tblStylePr), in the order
// Office lays them over each other ([MS-OI29500] 2.1.252: row bands, column bands, first and last
// column, first and last row, corner cells), after the whole table.
enum TableArea {
  kWholeTable, kBand1Horz, kBand2Horz, kBand1Vert, kBand2Vert, kFirstCol, kLastCol, kFirstRow,
  kLastRow, kNwCell, kNeCell, kSwCell, kSeCell, kTableAreaCount
};

struct DocxAreaFormat {
  RawParaProps ppr;
  RawRunProps rpr;
  std::optional<DocxShading> shading;  // tcPr/shd
};

// A style with everything its basedOn chain gives it (the derived style winning).
struct DocxStyleChain {
  RawParaProps ppr;
  RawRunProps rpr;
  DocxBorders borders;
  std::optional<DocxShading> shading;  // the table style's own tcPr/shd
  std::map<int, DocxAreaFormat> areas;  // by TableArea; only table styles have any
  int row_band = 1, column_band = 1;   // tblStyleRowBandSize, tblStyleColBandSize
};

// w:tblLook: which of the conditional formats a table uses.
struct DocxTableLook {
  bool first_row = false, last_row = false, first_column = false, last_column = false;
  bool no_row_bands = false, no_column_bands = false;
};
DocxTableLook ParseTableLook(pugi::xml_node tbl_look);

// The table-style level of cell (row, column) of a table of `rows` rows whose row has `columns`
// cells (all from 0): the style with the conditional formats that apply to the cell laid over it.
DocxStyleChain CellStyleLevel(const DocxStyleChain& table_style, const DocxTableLook& look, int row,
                              int rows, int column, int columns);

// A run's formatting after resolution.
struct ResolvedRun {
  float size = 10;
  std::string ascii, h_ansi, east_asia, complex, hint;
  bool bold = false, italic = false, emboss = false, vanish = false;
  int color = 0;
  float kerning = 0, spacing = 0;
  int scaling = 100, underline = 0;
  DocxShading shading;
  bool operator==(const ResolvedRun&) const = default;
};

// The style sheet keeps its parsed markup: a style's chain is resolved when a paragraph, run or table
// first names it, since a style sheet holds many more styles (Word writes its whole gallery) than a
// document uses.
class DocxStyles {
 public:
  static DocxStyles Parse(std::string styles_xml, const DocxTheme& theme);

  // The chain of style `id`; nullptr for an unknown id.
  const DocxStyleChain* chain(const std::string& id) const;
  const std::string& defaultParagraphStyle() const { return default_paragraph_; }
  const std::string& defaultTableStyle() const { return default_table_; }
  const RawParaProps& defaultParaProps() const { return defaults_ppr_; }

  // Paragraph properties of a paragraph: defaults, table style level (nullptr outside tables),
  // paragraph style, direct.
  RawParaProps resolveParagraph(const DocxStyleChain* table_level, const RawParaProps& direct) const;
  // A run of a paragraph whose direct paragraph properties are `para` (for its style).
  ResolvedRun resolveRun(const DocxStyleChain* table_level, const RawParaProps& para,
                         const RawRunProps& direct) const;

 private:
  struct Sheet;
  RawRunProps defaults_rpr_;
  RawParaProps defaults_ppr_;
  std::string default_paragraph_, default_table_, default_character_;
  std::shared_ptr<Sheet> sheet_;  // the markup and each style's element; resolved chains by id
};