// The built-in number formats of the cells of a .xls workbook, read from the file itself. Converting
// a .xls to .xlsx (LibreOffice) turns a built-in format such as id 14, the short date that Excel
// shows in the reader's locale, into a custom format code of the converter's locale; the ids read
// here restore the identity, so a .xls and its .xlsx twin show the same texts.
#pragma once

#include <map>
#include <string>
#include <utility>

// (row, column), both from 1 -> built-in number format id, for the cells of sheet `sheet_utf8` whose
// format is a built-in one (an id below 164 that the file does not define with a FORMAT record).
// Empty when the file is not a readable BIFF8 workbook or has no such sheet.
std::map<std::pair<int, int>, int> ReadXlsBuiltinFormats(const std::string& path, const std::string& sheet_utf8);
