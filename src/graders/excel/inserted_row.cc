// The inserted row: one anchor cell's text, merge, alignment and font.
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "graders/excel/excel_checks.h"

void GradeInsertedRow(ExcelGrading& g) {
  const ExcelWorksheet& sheet = g.sheet;
  int row = g.readInt("insert", "row_num");
  int col = g.readInt("insert", "col_num");
  std::string prefix = g.readText("insert", "msg");
  if (prefix.empty()) prefix = FixedText(TextId::kExcelInsertedRow);
  CellArea anchor = sheet.cell(row, col);
  bool passed = true;

  // A wrong text ends the group: nothing else is tested and the bonus is lost.
  std::string content = g.readText("insert", "content");
  if (!content.empty()) {
    if (TrimBlanks(sheet.text(anchor).value_or("")) != TrimBlanks(content)) {
      g.fragment(prefix, "content");
      return;
    }
    g.addPoints("insert_content");
  }

  // The merged count is the anchor and the merged cells right of it up to column merge_num; the
  // points are also given when no merge is asked for.
  int merge_num = g.readInt("insert", "merge_num");
  int count = sheet.mergeCells(anchor).value_or(false) ? 1 : 0;
  for (int c = col + 1; c <= merge_num; ++c)
    if (IsMerged(sheet, row, c)) ++count;
  if (g.readInt("insert", "merge") != -1 || count == merge_num) {
    g.addPoints("insert_merge");
  } else {
    g.fragment(prefix, "cell_merge");
    passed = false;
  }

  int align = g.readInt("insert", "align");
  g.check(align != kExcelAbsent, sheet.horizontalAlignment(anchor).value_or(0) == align, "insert_align", prefix, "align", &passed);
  ExcelFont font = sheet.font(anchor);
  std::string name = g.readText("insert", "font");
  g.check(!name.empty(), font.name.value_or("") == TrimBlanks(name), "insert_font", prefix, "font", &passed);
  int size = g.readInt("insert", "size");
  g.check(size != kExcelAbsent, TruncatedSize(font.size) == size, "insert_size", prefix, "size", &passed);
  std::string color = g.readText("insert", "color");
  g.check(!color.empty(), ColorText(font.color) == TrimBlanks(color), "insert_color", prefix, "color", &passed);
  int italic = g.readInt("insert", "italic");
  g.check(italic != kExcelAbsent, Bool16(font.italic) == italic, "insert_italic", prefix, "italic", &passed);
  int bold = g.readInt("insert", "bold");
  g.check(bold != kExcelAbsent, Bool16(font.bold) == bold, "insert_bold", prefix, "bold", &passed);

  if (passed) g.addPoints("insert", 1);
}
