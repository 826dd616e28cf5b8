// The floor under the document models: libzip and pugixml reading the parts a grader needs and
// walking the values it compares, with no styles resolved and nothing kept. Grading can never be
// cheaper than this; the benchmarks quote the models and graders as multiples of it.
#pragma once

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace floor_reader {

inline std::string ReadPart(zip_t* archive, const char* name) {
  zip_stat_t st;
  if (zip_stat(archive, name, 0, &st) != 0) return {};
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (!file) return {};
  std::string data(st.size, '\0');
  zip_int64_t got = zip_fread(file, data.data(), st.size);
  zip_fclose(file);
  data.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return data;
}

inline bool Parse(pugi::xml_document& doc, std::string& xml) {
  return doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
}

inline const char* Val(pugi::xml_node node) { return node.attribute("w:val").value(); }

// document.xml and styles.xml: every paragraph's text and the properties of its paragraph and runs.
// Returns a checksum so that nothing is optimised away.
inline long long ReadDocx(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return -1;
  std::string document = ReadPart(archive, "word/document.xml");
  std::string styles = ReadPart(archive, "word/styles.xml");
  zip_discard(archive);
  pugi::xml_document doc, sheet;
  if (!Parse(doc, document) || !Parse(sheet, styles)) return -1;
  long long sum = 0;
  for (pugi::xml_node style : sheet.child("w:styles").children("w:style"))
    sum += std::strlen(style.attribute("w:styleId").value()) + std::atoi(Val(style.child("w:rPr").child("w:sz")));
  std::string text;
  for (pugi::xpath_node hit : doc.select_nodes("//w:p")) {
    pugi::xml_node p = hit.node();
    pugi::xml_node ppr = p.child("w:pPr");
    sum += std::strlen(Val(ppr.child("w:jc"))) + std::atoi(ppr.child("w:ind").attribute("w:left").value()) +
           std::atoi(ppr.child("w:spacing").attribute("w:after").value());
    text.clear();
    for (pugi::xml_node r : p.children("w:r")) {
      pugi::xml_node rpr = r.child("w:rPr");
      sum += std::atoi(Val(rpr.child("w:sz"))) + (rpr.child("w:b") ? 1 : 0) + (rpr.child("w:i") ? 1 : 0) +
             std::strlen(Val(rpr.child("w:u"))) + std::strlen(Val(rpr.child("w:color"))) +
             std::strlen(rpr.child("w:rFonts").attribute("w:eastAsia").value());
      for (pugi::xml_node t : r.children("w:t")) text += t.text().get();
    }
    sum += static_cast<long long>(text.size());
  }
  return sum;
}

// The first sheet, shared strings and styles: every cell's text and the font, fill and border of
// its format.
inline long long ReadXlsx(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return -1;
  std::string sheet_xml = ReadPart(archive, "xl/worksheets/sheet1.xml");
  std::string strings_xml = ReadPart(archive, "xl/sharedStrings.xml");
  std::string styles_xml = ReadPart(archive, "xl/styles.xml");
  zip_discard(archive);
  pugi::xml_document sheet, strings, styles;
  if (!Parse(sheet, sheet_xml) || !Parse(styles, styles_xml)) return -1;
  Parse(strings, strings_xml);
  std::vector<std::string> shared;
  for (pugi::xml_node si : strings.child("sst").children("si")) {
    std::string text = si.child("t").text().get();
    for (pugi::xml_node r : si.children("r")) text += r.child("t").text().get();
    shared.push_back(std::move(text));
  }
  struct Font { std::string name; int size; bool bold; };
  std::vector<Font> fonts;
  for (pugi::xml_node f : styles.child("styleSheet").child("fonts").children("font"))
    fonts.push_back({f.child("name").attribute("val").value(), f.child("sz").attribute("val").as_int(),
                     static_cast<bool>(f.child("b"))});
  std::vector<int> xf_font;
  for (pugi::xml_node xf : styles.child("styleSheet").child("cellXfs").children("xf"))
    xf_font.push_back(xf.attribute("fontId").as_int());
  long long sum = 0;
  for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
    for (pugi::xml_node c : row.children("c")) {
      sum += std::strlen(c.attribute("r").value());
      std::string_view type = c.attribute("t").value();
      const char* v = c.child("v").text().get();
      if (type == "s") {
        size_t index = static_cast<size_t>(std::atoi(v));
        if (index < shared.size()) sum += static_cast<long long>(shared[index].size());
      } else if (type == "inlineStr") {  // the text is in the cell itself, as a shared string's is
        pugi::xml_node is = c.child("is");
        std::string text = is.child("t").text().get();
        for (pugi::xml_node r : is.children("r")) text += r.child("t").text().get();
        sum += static_cast<long long>(text.size());
      } else {
        sum += std::strlen(v);
      }
      size_t s = c.attribute("s").as_uint();
      if (s < xf_font.size() && static_cast<size_t>(xf_font[s]) < fonts.size()) {
        const Font& font = fonts[static_cast<size_t>(xf_font[s])];
        sum += static_cast<long long>(font.name.size()) + font.size + font.bold;
      }
    }
  return sum;
}

}  // namespace floor_reader
