// The operations the graders need from the word processor, with Word's units and enumerations:
// lengths in points as single-precision values, on/off properties as -1/0, colours as
// blue-green-red integers, Word's constants for alignment, underline, textures and colour indexes,
// and wdUndefined (9999999, or the empty name) where a range mixes formats.
// The document model in docx/ implements them by reading the file itself.
#pragma once

#include <memory>
#include <string>

// Word's "undefined" value of a property that differs within a range.
inline constexpr int kWordUndefined = 9999999;
// Font.Color of text in the automatic colour (wdColorAutomatic).
inline constexpr int kWordColorAutomatic = -16777216;

// Range.Font of a paragraph or a cell (Range.Italic gives the same value as Font.Italic).
struct WordFont {
  float size = 10;
  std::string name;  // GBK; empty when the range mixes fonts
  int bold = 0;
  int italic = 0;
  int color = kWordColorAutomatic;
  int emboss = 0;
  float kerning = 0;
  float spacing = 0;
  int scaling = 100;
  int underline = 0;
  // Font.Shading
  int shading_texture = 0;
  int shading_background = 0;  // BackgroundPatternColorIndex
  int shading_foreground = 0;  // ForegroundPatternColorIndex
};

// Members of WordFont, to ask a range for some of them only: computing Font.Name means looking at
// every character, and a grader checks a few members of most paragraphs.
enum WordFontMember : unsigned {
  kWordFontSize = 1u << 0,
  kWordFontName = 1u << 1,
  kWordFontBold = 1u << 2,
  kWordFontItalic = 1u << 3,
  kWordFontColor = 1u << 4,
  kWordFontEmboss = 1u << 5,
  kWordFontKerning = 1u << 6,
  kWordFontSpacing = 1u << 7,
  kWordFontScaling = 1u << 8,
  kWordFontUnderline = 1u << 9,
  kWordFontShading = 1u << 10,  // the three shading members
  kWordFontAll = (1u << 11) - 1,
};

// The Paragraph's own format members.
struct WordParagraphFormat {
  int alignment = 0;
  float line_spacing = 12;
  float left_indent = 0;
  float right_indent = 0;
  float first_line_indent = 0;
  float space_before = 0;
  float space_after = 0;
};

// Cell.Shading.
struct WordShading {
  int texture = 0;
  int background = 0;  // BackgroundPatternColorIndex
  int foreground = 0;  // ForegroundPatternColorIndex
};

// Table.Borders.Item(n).
struct WordBorder {
  int color_index = 0;
  int line_width = 0;
};

// InlineShape: Height, Width, PictureFormat.Brightness.
struct WordInlinePicture {
  float height = 0;
  float width = 0;
  float brightness = 0.5f;
};

class WordAutomation {
 public:
  virtual ~WordAutomation() = default;

  // Opens `path` as a new document based on it (the file itself is never written). Throws
  // AutomationError when the file cannot be read.
  virtual void openAsNewDocument(const std::string& path) = 0;
  // Selects the whole main story.
  virtual void selectWholeStory() = 0;
  // Paragraphs of the selection, table-cell paragraphs included.
  virtual int paragraphCount() = 0;
  // Range.Text of paragraph `index` (from 1), in GBK, paragraph mark included.
  virtual std::string paragraphText(int index) = 0;
  virtual void quit() = 0;

  // Everything below throws AutomationError for an item the document does not have.

  // Paragraph `index` (from 1): its range's Font and its own format members. `members`
  // (WordFontMember bits) says which members of the Font are wanted; the others keep WordFont's
  // defaults.
  virtual WordFont paragraphFont(int index, unsigned members) = 0;
  WordFont paragraphFont(int index) { return paragraphFont(index, kWordFontAll); }
  virtual WordParagraphFormat paragraphFormat(int index) = 0;
  // Range.InlineShapes of paragraph `index`: the count, and picture `item` (from 1).
  virtual int inlinePictureCount(int index) = 0;
  virtual WordInlinePicture inlinePicture(int index, int item) = 0;

  // Selection.Tables; tables are numbered from 1.
  virtual int tableCount() = 0;
  virtual int tableColumnCount(int table) = 0;
  virtual int tableRowCount(int table) = 0;
  virtual WordBorder tableBorder(int table, int item) = 0;
  // Rows.Item(row).Cells.Count; Word refuses Rows.Item in a table with vertically merged cells.
  virtual int rowCellCount(int table, int row) = 0;
  // Rows.Item(row).Cells.Item(column): its range's Text (GBK, end-of-cell mark included), Font and
  // ParagraphFormat.Alignment, and the cell's Shading, Width and Height.
  virtual std::string cellText(int table, int row, int column) = 0;
  virtual WordFont cellFont(int table, int row, int column) = 0;
  virtual int cellAlignment(int table, int row, int column) = 0;
  virtual WordShading cellShading(int table, int row, int column) = 0;
  virtual float cellWidth(int table, int row, int column) = 0;
  virtual float cellHeight(int table, int row, int column) = 0;
};

// Starts the word processor; nullptr when none is available (the graders then report -1).
std::unique_ptr<WordAutomation> StartWordAutomation();
// Starts the word processor for opening `document`: nullptr also when the document needs a
// converter (SniffDocumentSource: a legacy binary .doc, or RTF/HTML named .doc) and none is
// installed, which is this platform's form of "Word cannot be started". The file is sniffed here
// once; opening it later does not read its first bytes again.
std::unique_ptr<WordAutomation> StartWordAutomation(const std::string& document);
