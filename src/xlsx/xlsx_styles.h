// styles.xml: fonts, fills, borders, number formats and the cell formats (cellXfs) that cells point
// at, kept as the markup says; xlsx_worksheet.cc turns them into Excel's values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "xlsx/xlsx_colors.h"

struct XlsxFont {
  std::string name = "Calibri";
  double size = 11;
  bool bold = false;
  bool italic = false;
  std::string underline;  // "" none, else the u/@val ("single" when bare)
  XlsxColor color;
};

struct XlsxBorderSide {
  std::string style;  // "" = no line
  XlsxColor color;
};

struct XlsxBorder {
  XlsxBorderSide left, right, top, bottom;
};

struct XlsxFill {
  std::string pattern;  // patternType; "" = none
  XlsxColor fg, bg;
};

struct XlsxCellFormat {
  int num_fmt = 0;
  int font = 0;
  int fill = 0;
  int border = 0;
  std::string horizontal;  // "" = general
  std::string vertical;    // "" = bottom
};

class XlsxStyles {
 public:
  XlsxStyles();  // the defaults of a workbook without styles.xml
  void read(pugi::xml_node style_sheet);

  const XlsxCellFormat& cellFormat(int index) const;
  const XlsxFont& font(int index) const;
  const XlsxFill& fill(int index) const;
  const XlsxBorder& border(int index) const;
  // Format code of a number-format id: the workbook's own, else the built-in one.
  std::string numberFormat(int id) const;

  XlsxColorTable& colors() { return colors_; }
  const XlsxColorTable& colors() const { return colors_; }

 private:
  std::vector<XlsxFont> fonts_;
  std::vector<XlsxFill> fills_;
  std::vector<XlsxBorder> borders_;
  std::vector<XlsxCellFormat> formats_;
  std::map<int, std::string> num_fmts_;
  XlsxColorTable colors_;
};

// Reads a font element (styles.xml <font> or a rich-text run's <rPr>) over `base`.
XlsxFont ReadXlsxFont(pugi::xml_node element, XlsxFont base);
