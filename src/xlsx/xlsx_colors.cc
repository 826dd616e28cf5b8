#include "xlsx/xlsx_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ooxml/xml_util.h"

namespace {

// The default palette (ECMA-376 Part 1, 18.8.27 indexedColors; [MS-XLSB] Icv): markup index 0..63,
// where 8..63 are ColorIndex 1..56 and 0..7 repeat the first eight.
constexpr uint32_t kDefaultIndexed[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Office's default theme colours, for workbooks without a theme part, in markup order (0 lt1,
// 1 dk1, 2 lt2, 3 dk2, 4..9 accent1..6, 10 hlink, 11 folHlink).
constexpr uint32_t kDefaultTheme[12] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                        0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

uint32_t ParseHexRgb(const char* text) {
  size_t len = std::strlen(text);
  // AARRGGBB or RRGGBB; the alpha byte is ignored as Excel ignores it.
  if (len == 8) text += 2;
  else if (len != 6) return 0;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16)) & 0xFFFFFF;
}

// A tint moves the HSL luminance toward black (negative) or white (positive): L' = L * (1 + tint) or
// L' = L * (1 - tint) + tint ([MS-OI29500] / ECMA-376 18.8.19 CT_Color tint).
uint32_t ApplyTint(uint32_t rgb, double tint) {
  if (tint == 0) return rgb;
  double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0, l = (mx + mn) / 2;
  if (mx != mn) {
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  double rr = s == 0 ? l : hue(p, q, h + 1.0 / 3), gg = s == 0 ? l : hue(p, q, h), bb = s == 0 ? l : hue(p, q, h - 1.0 / 3);
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (byte(rr) << 16) | (byte(gg) << 8) | byte(bb);
}

}  // namespace

XlsxColor ParseXlsxColor(pugi::xml_node element) {
  XlsxColor color;
  if (!element) return color;
  if (pugi::xml_attribute tint = element.attribute("tint")) color.tint = tint.as_double();
  if (pugi::xml_attribute a = element.attribute("rgb")) {
    color.kind = XlsxColor::kRgb;
    color.rgb = ParseHexRgb(a.value());
  } else if (pugi::xml_attribute t = element.attribute("theme")) {
    color.kind = XlsxColor::kTheme;
    color.index = t.as_int();
  } else if (pugi::xml_attribute i = element.attribute("indexed")) {
    color.kind = XlsxColor::kIndexed;
    color.index = i.as_int();
  } else if (element.attribute("auto").as_bool()) {
    color.kind = XlsxColor::kAuto;
  }
  return color;
}

XlsxColorTable::XlsxColorTable() {
  std::copy(std::begin(kDefaultIndexed), std::end(kDefaultIndexed), indexed_.begin());
  std::copy(std::begin(kDefaultTheme), std::end(kDefaultTheme), theme_.begin());
}

void XlsxColorTable::readIndexedColors(pugi::xml_node colors) {
  size_t i = 0;
  XmlForEach(XmlChild(colors, "indexedColors"), "rgbColor", [&](pugi::xml_node c) {
    if (i < indexed_.size()) indexed_[i++] = ParseHexRgb(c.attribute("rgb").value());
  });
}

void XlsxColorTable::readTheme(pugi::xml_node theme) {
  pugi::xml_node scheme = XmlPath(theme, {"themeElements", "clrScheme"});
  if (!scheme) return;
  // Spreadsheet theme indexes swap the first two pairs against the scheme's order (dk1 lt1 dk2 lt2):
  // theme 0 is lt1 (background), 1 is dk1 (text), 2 lt2, 3 dk2; a font's default color theme="1" is
  // the black text colour.
  const char* names[12] = {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3",
                           "accent4", "accent5", "accent6", "hlink", "folHlink"};
  for (int i = 0; i < 12; ++i) {
    pugi::xml_node slot = XmlChild(scheme, names[i]);
    if (pugi::xml_node srgb = XmlChild(slot, "srgbClr")) theme_[i] = ParseHexRgb(srgb.attribute("val").value());
    else if (pugi::xml_node sys = XmlChild(slot, "sysClr")) theme_[i] = ParseHexRgb(sys.attribute("lastClr").value());
  }
}

uint32_t XlsxColorTable::toRgb(const XlsxColor& color, uint32_t fallback) const {
  uint32_t rgb = fallback;
  switch (color.kind) {
    case XlsxColor::kRgb: rgb = color.rgb; break;
    case XlsxColor::kTheme:
      if (color.index >= 0 && color.index < 12) rgb = theme_[color.index];
      break;
    case XlsxColor::kIndexed:
      if (color.index >= 0 && color.index < 64) rgb = indexed_[color.index];
      break;
    default: return fallback;
  }
  return ApplyTint(rgb, color.tint);
}

int XlsxColorTable::nearestColorIndex(uint32_t rgb) const {
  // Excel maps an off-palette colour to the nearest palette entry. Euclidean distance in RGB fits
  // the reported cases (228,234,244 -> 20; 10,20,50 -> 56); ties go to the lower index.
  int best = 1;
  long best_distance = -1;
  for (int ci = 1; ci <= 56; ++ci) {
    uint32_t p = indexed_[ci + 7];
    long dr = long((p >> 16) & 0xFF) - long((rgb >> 16) & 0xFF);
    long dg = long((p >> 8) & 0xFF) - long((rgb >> 8) & 0xFF);
    long db = long(p & 0xFF) - long(rgb & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) {
      best = ci;
      best_distance = d;
    }
  }
  return best;
}

int XlsxColorTable::colorIndex(const XlsxColor& color) const {
  if (color.kind == XlsxColor::kIndexed && color.tint == 0) {
    if (color.index >= 8 && color.index < 64) return color.index - 7;
    if (color.index >= 0 && color.index < 8) return color.index + 1;
    return -4105;  // 64/65: the system colours, xlColorIndexAutomatic
  }
  if (color.kind == XlsxColor::kAuto || color.kind == XlsxColor::kNone) return -4105;
  return nearestColorIndex(toRgb(color, 0));
}
