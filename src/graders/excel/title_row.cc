// The title row: one cell, its merge across the row, text, alignment and font.
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "graders/excel/excel_checks.h"

void GradeTitleRow(ExcelGrading& g) {
  const ExcelWorksheet& sheet = g.sheet;
  const std::string& row_prefix = FixedText(TextId::kExcelTitleRow);
  const std::string& prefix = FixedText(TextId::kExcelTitle);
  int row = g.readInt("title", "row_num");
  int col = g.readInt("title", "col_num");
  CellArea title = sheet.cell(row, col);
  bool passed = true;

  // Merge: the merged cells of the row from the title's column up to merge_num - 1, and the title
  // cell once more; so a title in column 1 merged across columns 1..N passes with merge_num N.
  if (g.readInt("title", "merge") == -1) {
    int merge_num = g.readInt("title", "merge_num");
    int count = 0;
    for (int c = col; c < merge_num; ++c)
      if (IsMerged(sheet, row, c)) ++count;
    if (sheet.mergeCells(title).value_or(false)) ++count;
    if (count == merge_num) {
      g.addPoints("title_merge");
    } else {
      g.fragment(row_prefix, "cell_merge");
      passed = false;
    }
  }

  // Content is always tested: with no [title] content the title cell must be empty.
  std::string content = g.readText("title", "content");
  if (TrimBlanks(sheet.text(title).value_or("")) == TrimBlanks(content)) {
    g.addPoints("title_content");
  } else {
    g.fragment(row_prefix, "title");
    passed = false;
  }

  int align = g.readInt("title", "align");
  g.check(align != kExcelAbsent, sheet.horizontalAlignment(title).value_or(0) == align, "title_align", prefix, "align", &passed);
  int v_align = g.readInt("title", "v_align");
  g.check(v_align != kExcelAbsent, sheet.verticalAlignment(title).value_or(0) == v_align, "title_v_align", prefix, "v_align", &passed);

  ExcelFont font = sheet.font(title);
  std::string name = g.readText("title", "font");
  g.check(!name.empty(), TrimBlanks(font.name.value_or("")) == TrimBlanks(name), "title_font", prefix, "font", &passed);
  std::string color = g.readText("title", "color");
  g.check(!color.empty(), ColorText(font.color) == color, "title_color", prefix, "color", &passed);
  int size = g.readInt("title", "size");
  g.check(size != kExcelAbsent, TruncatedSize(font.size) == size, "title_size", prefix, "size", &passed);
  int bold = g.readInt("title", "bold");
  g.check(bold != kExcelAbsent, Bool16(font.bold) == bold, "title_bold", prefix, "bold", &passed);
  int italic = g.readInt("title", "italic");
  g.check(italic != kExcelAbsent, Bool16(font.italic) == italic, "title_italic", prefix, "italic", &passed);
  int underline = g.readInt("title", "underline");
  g.check(underline != kExcelAbsent, font.underline.value_or(0) == underline, "title_underline", prefix, "underline", &passed);

  if (passed) g.addPoints("title");
}
