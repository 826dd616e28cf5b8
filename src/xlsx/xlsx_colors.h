// Colours of a workbook: the 56-colour palette that ColorIndex counts in, theme colours with tints,
// and the blue-green-red integers that Excel's Color properties return.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

// A colour as the markup gives it (CT_Color).
struct XlsxColor {
  enum Kind { kNone, kAuto, kRgb, kIndexed, kTheme };
  Kind kind = kNone;
  uint32_t rgb = 0;  // kRgb: 0xRRGGBB
  int index = 0;     // kIndexed, kTheme
  double tint = 0;
};

XlsxColor ParseXlsxColor(pugi::xml_node color_element);

// Palette and theme of one workbook.
class XlsxColorTable {
 public:
  XlsxColorTable();
  // styles.xml <colors><indexedColors> replaces the palette entries it lists.
  void readIndexedColors(pugi::xml_node colors);
  // theme1.xml <a:clrScheme>.
  void readTheme(pugi::xml_node theme);

  // 0xRRGGBB of a colour; `fallback` for none, automatic and the system colours 64/65.
  uint32_t toRgb(const XlsxColor& color, uint32_t fallback) const;
  // The palette's ColorIndex (1..56) nearest to `rgb`.
  int nearestColorIndex(uint32_t rgb) const;
  // ColorIndex of a colour: indexed colours map directly (indexed n is ColorIndex n - 7 for n >= 8,
  // the eight legacy entries 0..7 are ColorIndex 1..8), others go to the nearest palette colour.
  int colorIndex(const XlsxColor& color) const;

 private:
  std::array<uint32_t, 64> indexed_;  // markup index 0..63
  std::array<uint32_t, 12> theme_;    // markup theme index 0..11
};

// Excel's colour integer: red + 256 * green + 65536 * blue.
inline double RgbToExcelColor(uint32_t rgb) {
  return static_cast<double>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}
