// The font scheme of the document's theme (word/theme/theme1.xml), which w:rFonts refers to with
// its *Theme attributes, and the East Asian language that picks the script font when the theme's
// own East Asian typeface is empty.
#pragma once

#include <map>
#include <string>

struct DocxThemeFonts {
  std::string latin, east_asia, complex;
  std::map<std::string, std::string> by_script;  // a:font script= -> typeface
};

struct DocxTheme {
  DocxThemeFonts major, minor;
  // ISO 15924 code of settings.xml w:themeFontLang/@w:eastAsia ("Hans" for zh-CN).
  std::string east_asia_script = "Hans";

  // The typeface an ST_Theme value (minorHAnsi, majorEastAsia, ...) stands for; empty when unknown.
  std::string resolve(const std::string& theme_font) const;
};

// Parses the theme part (empty text: no theme).
DocxTheme ParseTheme(const std::string& theme_xml);
// The script code of a language tag (zh-CN -> Hans, zh-TW -> Hant, ja-JP -> Jpan, ko-KR -> Hang).
std::string ScriptOfLanguage(const std::string& language);
