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

  auto check = [&](bool tested, bool ok, const char* points, const char* key) {
    if (!tested) return;
    if (ok) {
      g.addPoints(points);
    } else {
      g.fragment(prefix, key);
      passed = false;
    }
  };
  int align = g.readInt("insert", "align");
  check(align != kExcelAbsent, sheet.horizontalAlignment(anchor).value_or(0) == align, "insert_align", "align");
  ExcelFont font = sheet.font(anchor);
  std::string name = g.readText("insert", "font");
  check(!name.empty(), font.name.value_or("") == TrimBlanks(name), "insert_font", "font");
  int size = g.readInt("insert", "size");
  check(size != kExcelAbsent, TruncatedSize(font.size) == size, "insert_size", "size");
  std::string color = g.readText("insert", "color");
  check(!color.empty(), ColorText(font.color) == TrimBlanks(color), "insert_color", "color");
  int italic = g.readInt("insert", "italic");
  check(italic != kExcelAbsent, Bool16(font.italic) == italic, "insert_italic", "italic");
  int bold = g.readInt("insert", "bold");
  check(bold != kExcelAbsent, Bool16(font.bold) == bold, "insert_bold", "bold");

  if (passed) g.addPoints("insert", 1);
}
