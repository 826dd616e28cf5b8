// A1-style cell references.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;  // XFD

// "B5", "$B$5", "b5" -> row 5, column 2. False for anything else, or a cell outside the grid.
bool ParseCellReference(std::string_view text, int* row, int* col);
// "A1:C3" or a single reference; false when malformed.
bool ParseAreaReference(std::string_view text, int* first_row, int* first_col, int* last_row, int* last_col);
// 1 -> "A", 28 -> "AB".
std::string ColumnLetters(int col);
