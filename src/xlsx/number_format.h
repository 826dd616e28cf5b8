// Range.Text of a number: the value with the cell's number format applied, as Excel shows it in a
// Chinese (zh-CN) installation. Texts are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "xlsx/number_format_code.h"

// Format code of a built-in number-format id as Excel uses it in zh-CN (ECMA-376 18.8.30 and its
// zh-cn table; id 14 is the Windows short date of zh-CN); "General" for unknown ids.
std::string BuiltinNumberFormat(int id);

// The shown text of `value` under a format. `available` is the room in the cell, in widths of the
// digit "0" of the workbook's font; a negative value means unlimited. General shortens its decimals
// or switches to exponent form to fit, other formats show "#" across the cell when the text is too
// wide, as Excel's grid does; a "*" fill repeats its character across the room left.
std::string FormatCellNumber(double value, const NumberFormat& format, bool date1904, double available);
std::string FormatCellNumber(double value, std::string_view code, bool date1904, double available);

// The shown text of a text cell: through the format's text section, else as it is.
std::string FormatCellText(std::string_view text, const NumberFormat& format, double available);
// Whether FormatCellText shows every text as it is (the format has no text section).
bool ShowsTextAsIs(const NumberFormat& format);

// The width of a shown text in digit widths (narrow punctuation counts half, CJK characters two).
double ShownTextWidth(std::string_view utf8);

// Parsed format codes of one workbook, each parsed once.
class NumberFormatCache {
 public:
  const NumberFormat& get(const std::string& code);
  size_t size() const { return formats_.size(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<NumberFormat>> formats_;
};
