// What the check groups of the Excel grader share: the grading state of one call, criteria reads
// with the grader's sentinels and buffer sizes, feedback fragments, and the text forms in which
// Excel's values are compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/ini_file.h"
#include "graders/criteria.h"
#include "xlsx/workbook_model.h"

// An integer key that is absent reads as this.
inline constexpr int kExcelAbsent = -999999;
// [chart] type reads as this when absent.
inline constexpr int kChartTypeAbsent = -1099999;
// Text keys are read into 128-byte buffers; [content] exception into 1024 bytes.
inline constexpr int kExcelTextBuffer = 128;
inline constexpr int kExceptionBuffer = 1024;

struct ExcelGrading {
  GradingState& state;
  const ExcelWorkbook& workbook;
  const ExcelWorksheet& sheet;
  const IniSnapshot& criteria = state.criteria;
  std::string& feedback = state.feedback;  // local feedback, appended to the caller's at the end
  int score = 0;

  int readInt(std::string_view section, std::string_view key, int absent = kExcelAbsent) const {
    return criteria.readIntOr(section, key, absent);
  }
  std::string readText(std::string_view section, std::string_view key, int buffer = kExcelTextBuffer) const {
    return criteria.readText(section, key, buffer);
  }
  std::string_view view(std::string_view section, std::string_view key, int buffer = kExcelTextBuffer) const {
    return criteria.view(section, key, buffer);
  }
  // [score] key, read with `fallback` (0 unless a check says otherwise), added as read.
  // The sum is a 32-bit integer that wraps like the platform's, without overflowing in C++ terms.
  void addPoints(const char* key, int fallback = 0) { add(criteria.readIntOr("score", key, fallback)); }
  void add(int points) { score = static_cast<int>(static_cast<unsigned>(score) + static_cast<unsigned>(points)); }
  // The explanation of feedback key `key`.
  std::string_view text(const char* key) const { return state.text(key); }
  // feedback += prefix + text(key) + "<br>".
  void fragment(std::string_view prefix, const char* key) { state.fragment(prefix, key); }
  // One check of a cell: nothing when not `tested`; else the points of [score] `points` when `ok`,
  // or the fragment of feedback key `key` and *passed cleared.
  void check(bool tested, bool ok, const char* points, std::string_view prefix, const char* key, bool* passed) {
    if (!tested) return;
    if (ok) {
      addPoints(points);
    } else {
      fragment(prefix, key);
      *passed = false;
    }
  }
};

// Excel's colour as compared: the double truncated toward zero to 32 bits, "%06x". Null reads as 0.
std::string ColorText(std::optional<double> color);
// A boolean as Excel's 16-bit variant: -1 true, 0 false (and Null).
inline int Bool16(std::optional<bool> value) { return value.value_or(false) ? -1 : 0; }
// A size truncated toward zero to an integer; Null reads as 0.
int TruncatedSize(std::optional<double> size);
// Whether the cell's MergeCells reads as -1.
inline bool IsMerged(const ExcelWorksheet& sheet, int row, int col) {
  return sheet.mergeCells(sheet.cell(row, col)).value_or(false);
}

// The check groups, in the order GradeExcelTask runs them.
void GradeTitleRow(ExcelGrading& g);
void GradeInsertedRow(ExcelGrading& g);
void GradeTableContent(ExcelGrading& g);
void GradeRangeBorders(ExcelGrading& g);
void GradeChart(ExcelGrading& g);
