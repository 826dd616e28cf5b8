// Range.Text of a number: the value with the cell's number format applied, as Excel shows it in a
// Chinese (zh-CN) installation. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Format code of a built-in number-format id as Excel uses it in zh-CN (ECMA-376 18.8.30 and its
// zh-cn table; id 14 is the Windows short date of zh-CN); "General" for unknown ids.
std::string BuiltinNumberFormat(int id);

// The shown text of `value` under format `code`. `available` is the room in the cell, in widths of
// the digit "0" of the workbook's font; a negative value means unlimited. General shortens its
// decimals or switches to exponent form to fit, other formats show "#" across the cell when the text
// is too wide, as Excel's grid does.
std::string FormatCellNumber(double value, std::string_view code, bool date1904, double available);

// The width of a shown text in digit widths (narrow punctuation counts half, CJK characters two).
double ShownTextWidth(std::string_view utf8);
