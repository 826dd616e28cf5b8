#include "docx/docx_theme.h"

#include <pugixml.hpp>

#include "common/automation_error.h"
#include "common/markup_budget.h"
#include "docx/docx_limits.h"

namespace {

DocxThemeFonts ParseFonts(pugi::xml_node fonts) {
  DocxThemeFonts out;
  out.latin = fonts.child("a:latin").attribute("typeface").as_string();
  out.east_asia = fonts.child("a:ea").attribute("typeface").as_string();
  out.complex = fonts.child("a:cs").attribute("typeface").as_string();
  for (pugi::xml_node f : fonts.children("a:font"))
    out.by_script[f.attribute("script").as_string()] = f.attribute("typeface").as_string();
  return out;
}

}  // namespace

std::string ScriptOfLanguage(const std::string& language) {
  std::string lower;
  for (char c : language) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "zh-tw" || lower == "zh-hk" || lower == "zh-mo") return "Hant";
  if (lower.rfind("zh", 0) == 0) return "Hans";
  if (lower.rfind("ja", 0) == 0) return "Jpan";
  if (lower.rfind("ko", 0) == 0) return "Hang";
  return "Hans";
}

// The theme's East Asian typeface, when it is empty, is the typeface listed for the script of the
// document's East Asian theme language (ECMA-376 Part 1, 20.1.4.1.16 ea; the theme primer).
std::string DocxTheme::resolve(const std::string& theme_font) const {
  const DocxThemeFonts& fonts = theme_font.rfind("major", 0) == 0 ? major : minor;
  std::string slot = theme_font.size() > 5 ? theme_font.substr(5) : std::string();
  if (slot == "Ascii" || slot == "HAnsi") return fonts.latin;
  if (slot == "Bidi") return fonts.complex;
  if (slot == "EastAsia") {
    if (!fonts.east_asia.empty()) return fonts.east_asia;
    auto it = fonts.by_script.find(east_asia_script);
    return it == fonts.by_script.end() ? std::string() : it->second;
  }
  return std::string();
}

DocxTheme ParseTheme(const std::string& theme_xml) {
  DocxTheme theme;
  if (theme_xml.empty()) return theme;
  pugi::xml_document doc;
  CheckMarkupBudget(theme_xml, kDocxMaxPartElements, kDocxMaxPartAttributes);
  if (!doc.load_buffer(theme_xml.data(), theme_xml.size()))
    throw AutomationError("the document's theme is damaged");
  pugi::xml_node scheme = doc.child("a:theme").child("a:themeElements").child("a:fontScheme");
  theme.major = ParseFonts(scheme.child("a:majorFont"));
  theme.minor = ParseFonts(scheme.child("a:minorFont"));
  return theme;
}
