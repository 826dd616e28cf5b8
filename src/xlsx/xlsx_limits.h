// Element budgets of the workbook model, all in one place. An exam workbook holds tens to a few
// thousand cells; these budgets lie far above that and keep a small, highly compressed file from
// costing minutes and gigabytes. A workbook beyond any of them is refused with the "too complex"
// AutomationError while it is read.
#pragma once

#include <cstddef>

// A sheet or shared-string part, counted on its bytes before its tree is built (the tree costs
// about 64 bytes an element and 40 an attribute, however small the text).
inline constexpr std::size_t kXlsxMaxPartElements = 1'000'000;
inline constexpr std::size_t kXlsxMaxPartAttributes = 2'000'000;
// <c> records of one worksheet and <si> records of the shared-string table.
inline constexpr std::size_t kXlsxMaxCellRecords = 500'000;
inline constexpr std::size_t kXlsxMaxSharedStrings = 500'000;
