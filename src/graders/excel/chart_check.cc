// The active chart: type, series names and formulas, data labels, legend, data table and title.
#include <cstdint>
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "graders/excel/excel_checks.h"

// The series names gate every later test of the chart: one wrong name gives a single "chart"
// fragment and no points.
void GradeChart(ExcelGrading& g) {
  const std::string& prefix = FixedText(TextId::kExcelChart);
  const ExcelChart* chart = g.workbook.activeChart();
  if (!chart) {
    g.fragment("", "chart");
    return;
  }
  // An absent type key reads as kChartTypeAbsent, and the chart's type is compared against it; any
  // mismatch ends the group.
  if (chart->type() != g.readInt("chart", "type", kChartTypeAbsent)) {
    g.fragment(prefix, "type");
    return;
  }
  int n = g.readInt("chart", "series_num");
  // An absent series_num reads as -999999, so an absent, zero or negative count ends the group
  // silently.
  if (n < 1) return;

  bool names_ok = true;
  bool formula_flag = true;  // cleared by a formula equal to its series_formula_i
  int labels = 0;
  KeyName key;
  for (int i = 1; i <= n; ++i) {
    // SeriesCollection takes its index as a 16-bit integer.
    ExcelSeries series = chart->series(static_cast<int16_t>(i));
    if (names_ok && series.name != g.view("chart", key.format("series_%d", i))) names_ok = false;
    if (formula_flag && series.formula == g.view("chart", key.format("series_formula_%d", i)))
      formula_flag = false;
    // labels becomes 1 as soon as any tested series has data labels, and stays 1.
    if (labels == 0) labels = series.has_data_labels ? 1 : 0;
  }
  if (!names_ok) {
    g.fragment("", "chart");
    return;
  }
  g.add(1);  // all tested series names match

  // data_label and data_table default to 1, so an absent key expects labels or a data table.
  if (g.readInt("chart", "data_label", 1) == labels) g.addPoints("chart_data_label", 1);
  else g.fragment(prefix, "data_label");

  if (formula_flag) g.addPoints("chart_content", 1);
  else g.fragment(prefix, "content");

  // An absent has_legend reads as -999999, which neither 0 nor 1 equals, so it always gives the
  // legend fragment; only 0 skips the test.
  int has_legend = g.readInt("chart", "has_legend");
  if (has_legend != 0) {
    if ((chart->hasLegend() ? 1 : 0) == has_legend) g.addPoints("chart_has_legend", 1);
    else g.fragment(prefix, "legend");
  }
  int data_table = g.readInt("chart", "data_table", 1);
  if (data_table != 0) {
    if ((chart->hasDataTable() ? 1 : 0) == data_table) g.addPoints("chart_data_table", 1);
    else g.fragment(prefix, "data_table");
  }
  // A chart without a title skips the title test entirely.
  if (chart->hasTitle()) {
    if (chart->titleCaption() == g.readText("chart", "title")) g.addPoints("chart_title", 1);
    else g.fragment(prefix, "title");
  }
}
