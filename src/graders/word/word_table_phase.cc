// The table phase of a Word grading run: the first table's size and border, then the text and
// format of the cells that [row] check, [column] check and [cell] check name.
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "common/split.h"
#include "graders/criteria.h"
#include "graders/word/word_grading.h"

// Collects one cell's compared values keyed by property name; being a std::map it iterates
// alphabetically (alignment, bold, color, height, italic, name, size, text, texture, texture_bgp,
// texture_fgp, width), and CompareCellProperties pairs its expected values with the properties in
// that order.
CellProperties ReadCellProperties(WordAutomation& word, int table, int row, int column) {
  CellProperties p;
  std::string text = word.cellText(table, row, column);
  // Word's end-of-cell marker (BEL) goes; the paragraph mark before it stays.
  std::size_t begin = text.find_first_not_of('\a');
  std::size_t end = text.find_last_not_of('\a');
  // A text made only of BEL bytes, or an empty one, gives an empty string; otherwise both ends
  // lose their BELs, so "ab\r\a" keeps "ab\r".
  p["text"] = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  WordFont font = word.cellFont(table, row, column);
  // "%f" always prints at least eight characters ("0.000000"), so the width 6 never pads and the
  // text equals FormatFloat's.
  p["size"] = StrPrintf("%6f", static_cast<double>(font.size));
  p["name"] = font.name;
  p["color"] = FormatColor(font.color);
  p["bold"] = std::to_string(font.bold);
  p["italic"] = std::to_string(font.italic);
  p["alignment"] = std::to_string(word.cellAlignment(table, row, column));
  WordShading shading = word.cellShading(table, row, column);
  p["texture"] = std::to_string(shading.texture);
  p["texture_bgp"] = std::to_string(shading.background);
  p["texture_fgp"] = std::to_string(shading.foreground);
  p["width"] = FormatFloat(word.cellWidth(table, row, column));
  p["height"] = FormatFloat(word.cellHeight(table, row, column));
  return p;
}

// Compares one cell with the keys <prefix><property> of `section`. Points come only in cell mode,
// from score_<property>. Row and column points are added later by GradeWordTable for items whose
// flag is still nonzero.
void CompareCellProperties(const std::string& section, const std::string& prefix, double& score, int i,
                           int j, GradingState& state, CheckSet& rows, CheckSet& columns, const CellProperties& cell) {
  const IniSnapshot& criteria = state.criteria;
  const bool row_mode = section == "row";
  const bool column_mode = section == "column";
  // For i=2, j=3 this is "rc2-3", the section name GradeWordTable passes for a [cell] item "2-3".
  const bool cell_mode = section == StrPrintf("rc%d-%d", i, j);
  KeyName key;
  std::string subject = StrPrintf(FixedText(TextId::kWordCellLabel).c_str(), i, j);
  int compared = 0;
  // Every expected value is read before any is compared (views into the criteria snapshot).
  std::string_view expected[16];
  std::size_t n = 0;
  for (const auto& [property, actual] : cell)
    if (n < std::size(expected))
      expected[n++] = ReadShortText(criteria, section, key.format("%s%s", prefix.c_str(), property.c_str()));
  n = 0;
  for (const auto& [property, actual] : cell) {
    // n advances in step with the first loop, so the n-th property meets the n-th value read; a
    // property past the sixteenth would count as unset.
    std::string_view e = n < std::size(expected) ? TrimBlanks(expected[n]) : std::string_view();
    ++n;
    if (e.empty()) continue;
    ++compared;
    if (TrimBlanks(actual) == e) {
      if (cell_mode) score += ReadPoints(criteria, section, key.format("score_%s", property.c_str()));
    } else {
      // Clearing the flag takes away the points of that row or column. GradeWordTable tests the
      // flag per cell, so the remaining cells of that row are no longer compared in row mode and
      // may fall to the column or cell checks.
      if (row_mode) rows[std::to_string(i)] = 0;
      if (column_mode) columns[std::to_string(j)] = 0;
      state.fragment(subject, property.c_str());
    }
  }
  // A row or column item whose cell has no key set loses its points, the same as after a failure.
  if (compared == 0) {
    if (row_mode) rows[std::to_string(i)] = 0;
    if (column_mode) columns[std::to_string(j)] = 0;
  }
}

namespace {

// Splits the trimmed check key of [section] at commas; a blank or absent key gives an empty set,
// so nothing of that kind is compared.
CheckSet ReadCheckSet(const IniSnapshot& criteria, const char* section, int buffer) {
  std::string_view trimmed = TrimBlanks(criteria.view(section, "check", buffer));
  if (trimmed.empty()) return {};
  return SplitToSet(trimmed, ",");
}

// Items that are not listed count as 0.
int Flag(const CheckSet& set, const std::string& item) {
  auto it = set.find(item);
  return it == set.end() ? 0 : it->second;
}

}  // namespace

void GradeWordTable(WordGradingRun& run) {
  const IniSnapshot& criteria = run.criteria;
  WordAutomation& word = run.word;
  // The sentinels mark absent keys; each size or border check below runs only when its key is
  // present.
  int column = criteria.readIntOr("table", "column", kTableAbsent);
  int row = criteria.readIntOr("table", "row", kTableAbsent);
  int b_color = criteria.readIntOr("table", "b_color", kTableAbsent);
  int b_width = criteria.readIntOr("table", "b_width", kTableAbsent);

  bool has_table = word.tableCount() > 0;
  // The missing-table fragment needs both the row and the column key; without a table nothing
  // further is checked or scored.
  if (column != kTableAbsent && row != kTableAbsent && !has_table)
    AppendFragment(run.feedback, FixedText(TextId::kWordNoTable));
  if (!has_table) return;

  run.has_table = true;
  // Only the first table is graded, and only its border 1.
  const int table = 1;
  int columns = word.tableColumnCount(table);
  int rows = word.tableRowCount(table);
  WordBorder border = word.tableBorder(table, 1);
  if (column != kTableAbsent && columns == column) run.score += ReadPoints(criteria, "table", "score_column");
  if (row != kTableAbsent && rows == row) run.score += ReadPoints(criteria, "table", "score_row");
  if (b_color != kTableAbsent && border.color_index == b_color)
    run.score += ReadPoints(criteria, "table", "score_color");
  if (b_width != kTableAbsent && border.line_width == b_width)
    run.score += ReadPoints(criteria, "table", "score_width");

  CheckSet row_set = ReadCheckSet(criteria, "row", 20);
  CheckSet column_set = ReadCheckSet(criteria, "column", 20);
  CheckSet cell_set = ReadCheckSet(criteria, "cell", 200);

  // Made whether or not the keys are present.
  if (rows != row) AppendFragment(run.feedback, FixedText(TextId::kWordRowCountWrong));
  // The column count is taken as the number of cells in row 1, since rows may hold different
  // numbers of cells.
  if (word.rowCellCount(table, 1) != column) AppendFragment(run.feedback, FixedText(TextId::kWordColumnCountWrong));

  // Both counts are asked on every pass, so rows of uneven length are walked cell by cell.
  for (int i = 1; i <= word.tableRowCount(table); ++i) {
    for (int j = 1; j <= word.rowCellCount(table, i); ++j) {
      CellProperties cell = ReadCellProperties(word, table, i, j);
      bool row_branch = false;
      // Example: with row_set {2} and column_set {3}, cell (2,3) is compared in row mode only, and
      // the continue also skips its [cell] check. Cell (1,3) gets column mode, then the cell check
      // if "1-3" is listed.
      if (Flag(row_set, std::to_string(i)) != 0) {
        row_branch = true;
        CompareCellProperties("row", std::to_string(i) + "_", run.score, i, j, run.state, row_set, column_set,
                              cell);
      }
      if (Flag(column_set, std::to_string(j)) != 0) {
        if (row_branch) continue;
        CompareCellProperties("column", std::to_string(j) + "_", run.score, i, j, run.state, row_set,
                              column_set, cell);
      }
      if (Flag(cell_set, std::to_string(i) + "-" + std::to_string(j)) != 0)
        CompareCellProperties(StrPrintf("rc%d-%d", i, j), "", run.score, i, j, run.state, row_set, column_set,
                              cell);
    }
  }

  // A row or column item still at 1 earns its points, also when no cell of it was compared.
  for (const auto& [item, flag] : row_set)
    if (flag != 0) run.score += ReadPoints(criteria, "row", item + "_score");
  // Column items are paid from the key <item>_score of [column], the same way rows are paid from
  // [row].
  for (const auto& [item, flag] : column_set)
    if (flag != 0) run.score += ReadPoints(criteria, "column", item + "_score");
}
