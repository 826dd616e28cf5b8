// The bottom and right edges of one named range.
#include <string>

#include "common/fixed_texts.h"
#include "graders/excel/excel_checks.h"

void GradeRangeBorders(ExcelGrading& g) {
  const std::string& prefix = FixedText(TextId::kExcelBorder);
  std::string color = g.readText("border", "color");
  int width = g.readInt("border", "width");
  int line_style = g.readInt("border", "line_style");
  bool color_on = !color.empty(), width_on = width != kExcelAbsent, style_on = line_style != kExcelAbsent;
  bool passed = true;
  CellArea area = g.sheet.range(g.readText("border", "start"), g.readText("border", "end"));
  // Each attribute gives at most one fragment: after its first mismatch it is not tested again.
  for (int edge : {kEdgeBottom, kEdgeRight}) {
    ExcelBorder border = g.sheet.border(area, edge);
    if (color_on && ColorText(border.color) != color) {
      g.fragment(prefix, "color");
      color_on = passed = false;
    }
    if (width_on && border.weight.value_or(0) != width) {
      g.fragment(prefix, "width");
      width_on = passed = false;
    }
    if (style_on && border.line_style.value_or(0) != line_style) {
      g.fragment(prefix, "line_style");
      style_on = passed = false;
    }
  }
  if (passed) g.addPoints("border", 1);
}
