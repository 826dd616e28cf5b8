// sharedStrings.xml: the texts of string cells, with the fonts of rich-text runs kept so that a cell
// whose runs differ reports a mixed font, as Excel does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "xlsx/xlsx_styles.h"

// A run's own font, kept as the markup says it; applied over the cell's font when asked.
struct XlsxRunFormat {
  bool has_format = false;
  std::optional<std::string> name;
  std::optional<double> size;
  std::optional<XlsxColor> color;
  bool bold = false, italic = false;
  std::string underline;

  XlsxFont over(const XlsxFont& cell_font) const;
};

class XlsxSharedStrings {
 public:
  void read(pugi::xml_node sst);
  size_t size() const { return texts_.size(); }
  const std::string& text(size_t index) const { return texts_[index]; }
  // Run formats of a rich text; empty for plain texts.
  const std::vector<XlsxRunFormat>& runs(size_t index) const;

  // Text and runs of an <si> or <is> element.
  static std::string readText(pugi::xml_node item, std::vector<XlsxRunFormat>* runs);
  // The same text appended to `out`.
  static void appendText(pugi::xml_node item, std::string* out);

 private:
  std::vector<std::string> texts_;
  std::vector<std::vector<XlsxRunFormat>> runs_;  // parallel to texts_, mostly empty
};
