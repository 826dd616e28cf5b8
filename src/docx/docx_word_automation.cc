#include "docx/docx_word_automation.h"

#include "common/automation_error.h"
#include "common/text.h"
#include "platform/document_converter.h"

void DocxWordAutomation::openAsNewDocument(const std::string& path) {
  DocumentSource source = path == sniffed_path_ ? sniffed_ : SniffDocumentSource(path);
  // A document saved with a password cannot be read here, nor converted: say so at once.
  if (source == DocumentSource::kPasswordProtected)
    throw AutomationError("the document is password-protected and cannot be opened: " + path);
  if (source == DocumentSource::kPackage) {
    document_ = DocxDocument::Load(OpcPackage::OpenFile(path));
    return;
  }
  // Word opens legacy .doc (and RTF, HTML, text) files too; here LibreOffice converts them first.
  if (!HaveDocumentConverter()) throw AutomationError("no converter for the document: " + path);
  ConvertedDocument converted = ConvertLegacyDocument(path, "docx");
  if (converted.path().empty()) throw AutomationError("the document cannot be opened: " + path + ": " + converted.error());
  document_ = DocxDocument::Load(OpcPackage::OpenFile(converted.path()));
}

void DocxWordAutomation::openPackageBuffer(std::string_view data) {
  document_ = DocxDocument::Load(OpcPackage::OpenBuffer(data));
}

const DocxDocument& DocxWordAutomation::document() const {
  if (!document_) throw AutomationError("no document is open");
  return *document_;
}

const DocxParagraph& DocxWordAutomation::paragraph(int index) const {
  const DocxDocument& doc = document();
  if (index < 1 || index > static_cast<int>(doc.paragraphs.size()))
    throw AutomationError("The requested member of the collection does not exist. (paragraph " +
                          std::to_string(index) + ")");
  return doc.paragraphs[index - 1];
}

const DocxTable& DocxWordAutomation::table(int index) const {
  const DocxDocument& doc = document();
  if (index < 1 || index > static_cast<int>(doc.tables.size()))
    throw AutomationError("The requested member of the collection does not exist. (table " +
                          std::to_string(index) + ")");
  return doc.tables[index - 1];
}

// Rows.Item fails in a table with vertically merged cells, with Word's error 5991 (inferred from
// reports of Word's behaviour; Table.Cell would still work, but the graders go through rows).
const DocxRow& DocxWordAutomation::row(int table_index, int row_index) const {
  const DocxTable& t = table(table_index);
  if (t.vertically_merged)
    throw AutomationError(
        "Cannot access individual rows in this collection because the table has vertically merged "
        "cells.");
  if (row_index < 1 || row_index > static_cast<int>(t.rows.size()))
    throw AutomationError("The requested member of the collection does not exist. (row " +
                          std::to_string(row_index) + ")");
  return t.rows[row_index - 1];
}

const DocxCell& DocxWordAutomation::cell(int table_index, int row_index, int column) const {
  const DocxRow& r = row(table_index, row_index);
  if (column < 1 || column > static_cast<int>(r.cells.size()))
    throw AutomationError("The requested member of the collection does not exist. (cell " +
                          std::to_string(row_index) + "," + std::to_string(column) + ")");
  return r.cells[column - 1];
}

int DocxWordAutomation::paragraphCount() { return static_cast<int>(document().paragraphs.size()); }

std::string DocxWordAutomation::paragraphText(int index) {
  paragraph(index);
  std::string text = document().rangeText(index - 1, index - 1);
  return IsAscii(text) ? text : gbk_(text);  // ASCII is the same bytes in GBK: no second copy
}

std::string DocxWordAutomation::paragraphTextUtf8(int index) {
  paragraph(index);
  return document().rangeText(index - 1, index - 1);
}

std::string DocxWordAutomation::cellTextUtf8(int t, int r, int c) {
  const DocxCell& x = cell(t, r, c);
  return document().rangeText(x.first, x.last);
}

WordFont DocxWordAutomation::paragraphFont(int index, unsigned members) {
  paragraph(index);
  WordFont f = document().rangeFont(index - 1, index - 1, members);
  if (!f.name.empty()) f.name = gbk_(f.name);
  return f;
}

WordParagraphFormat DocxWordAutomation::paragraphFormat(int index) { return paragraph(index).format; }

int DocxWordAutomation::inlinePictureCount(int index) {
  return static_cast<int>(paragraph(index).pictures.size());
}

WordInlinePicture DocxWordAutomation::inlinePicture(int index, int item) {
  const DocxParagraph& p = paragraph(index);
  if (item < 1 || item > static_cast<int>(p.pictures.size()))
    throw AutomationError("The requested member of the collection does not exist. (inline shape " +
                          std::to_string(item) + ")");
  return p.pictures[item - 1];
}

int DocxWordAutomation::tableCount() { return static_cast<int>(document().tables.size()); }

// Columns.Count: the number of cells in the first row (Word does not count grid columns here;
// inferred from reports of Word 2016's behaviour).
int DocxWordAutomation::tableColumnCount(int index) {
  const DocxTable& t = table(index);
  return t.rows.empty() ? 0 : static_cast<int>(t.rows[0].cells.size());
}

int DocxWordAutomation::tableRowCount(int index) { return static_cast<int>(table(index).rows.size()); }

// Borders.Item(n): WdBorderType numbers the borders negatively (top -1, left -2, bottom -3,
// right -4, horizontal -5, vertical -6). Item with a positive n is undocumented; it is taken as the
// same border as -n, as scripts written against Word use it (not confirmed).
// Border.LineWidth is WdLineWidth, which equals w:sz (eighths of a point); with no line Word reports
// wdUndefined (documented). ColorIndex is the line's colour as WdColorIndex, 0 for "auto".
WordBorder DocxWordAutomation::tableBorder(int index, int item) {
  const DocxTable& t = table(index);
  int side = item < 0 ? -item : item;
  if (side < 1 || side > 6)
    throw AutomationError("The requested member of the collection does not exist. (border " +
                          std::to_string(item) + ")");
  WordBorder b;
  const auto& line = t.borders[side - 1];
  if (!line || line->none) {
    b.line_width = kWordUndefined;
    b.color_index = line ? line->color_index : 0;
  } else {
    b.line_width = line->size;
    b.color_index = line->color_index;
  }
  return b;
}

int DocxWordAutomation::rowCellCount(int table_index, int row_index) {
  return static_cast<int>(row(table_index, row_index).cells.size());
}

std::string DocxWordAutomation::cellText(int t, int r, int c) {
  const DocxCell& x = cell(t, r, c);
  return gbk_(document().rangeText(x.first, x.last));
}

WordFont DocxWordAutomation::cellFont(int t, int r, int c) {
  const DocxCell& x = cell(t, r, c);
  WordFont f = document().rangeFont(x.first, x.last);
  f.name = gbk_(f.name);
  return f;
}

// ParagraphFormat.Alignment of the cell's range: wdUndefined when its paragraphs differ.
int DocxWordAutomation::cellAlignment(int t, int r, int c) {
  const DocxCell& x = cell(t, r, c);
  const DocxDocument& doc = document();
  int alignment = doc.paragraphs[x.first].format.alignment;
  for (int k = x.first + 1; k <= x.last; ++k)
    if (doc.paragraphs[k].format.alignment != alignment) return kWordUndefined;
  return alignment;
}

WordShading DocxWordAutomation::cellShading(int t, int r, int c) {
  const DocxShading& s = cell(t, r, c).shading;
  return WordShading{s.texture, s.background, s.foreground};
}

float DocxWordAutomation::cellWidth(int t, int r, int c) { return cell(t, r, c).width; }

float DocxWordAutomation::cellHeight(int t, int r, int c) {
  cell(t, r, c);
  return row(t, r).height;
}
