#include "docx/style_sheet_scan.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ooxml/package.h"
#include "test_support.h"

namespace {

// What the outline says of a sheet is what its tree says: every w:style of the root in order, with
// its id, type, default flag and basedOn, and a range that parses on its own into that element; the
// first w:docDefaults likewise.
void ExpectOutlineMatchesTree(const std::string& xml, const std::string& label) {
  StyleSheetOutline outline;
  ASSERT_TRUE(OutlineStyleSheet(xml, &outline)) << label;
  pugi::xml_document tree;
  ASSERT_TRUE(tree.load_buffer(xml.data(), xml.size(), pugi::parse_default)) << label;
  pugi::xml_node root = tree.child("w:styles");
  std::size_t k = 0;
  for (pugi::xml_node s : root.children("w:style")) {
    ASSERT_LT(k, outline.styles.size()) << label;
    const StyleSheetOutline::Style& style = outline.styles[k++];
    EXPECT_EQ(style.id, s.attribute("w:styleId").as_string()) << label;
    EXPECT_EQ(style.type, s.attribute("w:type").as_string("paragraph")) << label << " " << style.id;
    EXPECT_EQ(style.is_default, s.attribute("w:default").as_bool()) << label << " " << style.id;
    EXPECT_EQ(style.based_on, s.child("w:basedOn").attribute("w:val").as_string()) << label << " " << style.id;
    pugi::xml_document alone;
    std::string_view markup = std::string_view(xml).substr(style.markup.begin, style.markup.end - style.markup.begin);
    ASSERT_TRUE(alone.load_buffer(markup.data(), markup.size())) << label << " " << style.id;
    EXPECT_EQ(std::string(alone.first_child().name()), "w:style") << label;
    EXPECT_EQ(std::string(alone.first_child().attribute("w:styleId").as_string()), style.id) << label;
    EXPECT_EQ(std::distance(alone.first_child().begin(), alone.first_child().end()),
              std::distance(s.begin(), s.end()))
        << label << " " << style.id;
  }
  EXPECT_EQ(k, outline.styles.size()) << label;
  EXPECT_EQ(outline.defaults.empty(), !root.child("w:docDefaults")) << label;
  if (!outline.defaults.empty()) {
    std::string_view markup =
        std::string_view(xml).substr(outline.defaults.begin, outline.defaults.end - outline.defaults.begin);
    EXPECT_TRUE(markup.starts_with("<w:docDefaults") && markup.ends_with("</w:docDefaults>")) << label;
  }
}

const char kStyles[] = "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

TEST(StyleSheetOutline, AgreesWithTheTreeOnWrittenSheets) {
  const std::string written[] = {
      std::string("<?xml version=\"1.0\"?>\r\n") + kStyles +
          "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
          "<!-- <w:style w:styleId=\"InAComment\"/> --><?pi <w:style w:styleId=\"InAnInstruction\"/> ?>"
          "<w:style w:type='character' w:default=\"true\" w:styleId = \"A\" ><w:name w:val=\"a > b\"/>"
          "<w:rPr><w:basedOn w:val=\"NotAChildOfTheStyle\"/></w:rPr><w:basedOn w:val=\"B\"/><w:basedOn w:val=\"C\"/>"
          "<w:x><![CDATA[<w:style w:styleId=\"InCData\"/>]]></w:x></w:style>"
          "<w:style w:styleId=\"B\" w:default=\"0\"/>"
          "<w:docDefaults><w:pPrDefault/></w:docDefaults>"
          "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>"
          "<w:latentStyles><w:lsdException w:name=\"Normal\"/></w:latentStyles></w:styles>\n",
      std::string(kStyles) + "</w:styles>",
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>" + std::string(kStyles) + "<w:style w:styleId=\"\xE6\xA0\x87\"/></w:styles>",
  };
  for (const std::string& xml : written) ExpectOutlineMatchesTree(xml, xml.substr(0, 60));
  StyleSheetOutline outline;
  ASSERT_TRUE(OutlineStyleSheet(written[0], &outline));
  ASSERT_EQ(outline.styles.size(), 3u);  // the commented, instruction and CDATA ones are none
  EXPECT_EQ(outline.styles[0].based_on, "B");
}

TEST(StyleSheetOutline, AgreesWithTheTreeOnSheetsSavedByWord) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  int sheets = 0, whole = 0;
  for (const char* folder : {"office", "office-2"}) {
    if (!MissingSharedFixtures(folder).empty()) continue;
    for (const auto& entry : std::filesystem::directory_iterator(SharedFixture(folder))) {
      if (entry.path().extension() != ".docx") continue;
      std::string xml;
      try {
        OpcPackage package = OpcPackage::OpenFile(entry.path().string());
        if (!package.hasPart("word/styles.xml")) continue;
        xml = package.readPart("word/styles.xml");
      } catch (const std::exception&) {
        continue;  // an encrypted or damaged sample: not a style sheet to compare
      }
      StyleSheetOutline outline;
      if (!OutlineStyleSheet(xml, &outline)) {  // parsed whole instead
        ++whole;
        continue;
      }
      ExpectOutlineMatchesTree(xml, entry.path().filename().string());
      ++sheets;
    }
  }
  // Word's own sheets are outlined: only markup Word does not write is parsed whole.
  EXPECT_GT(sheets, 10);
  EXPECT_EQ(whole, 0);
}

// Markup the outline does not take is left to the tree reader, which then parses the whole part.
TEST(StyleSheetOutline, LeavesMarkupItDoesNotTakeToTheTreeReader) {
  const std::string refused[] = {
      "<!DOCTYPE w:styles []>" + std::string(kStyles) + "</w:styles>",
      std::string(kStyles) + "<w:style w:styleId=\"A\"></w:styles>",            // unclosed
      std::string(kStyles) + "<w:style w:styleId=\"A\"></w:stile></w:styles>",  // mismatched
      std::string(kStyles) + "<w:style w:styleId=\"A\"></w:style x=\"1\"></w:styles>",
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:x a=\"1></w:x></w:style></w:styles>",
      std::string(kStyles) + "<w:style w:styleId=A/></w:styles>",                // unquoted
      std::string(kStyles) + "<w:style w:styleId=\"A\"w:type=\"table\"/></w:styles>",
      std::string(kStyles) + "<w:style w:styleId=\"A&amp;B\"/></w:styles>",      // a reference
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:basedOn w:val=\"&#66;\"/></w:style></w:styles>",
      std::string(kStyles) + "<w:style w:styleId=\"A\tB\"/></w:styles>",         // normalised by the tree
      std::string(kStyles) + "</w:styles>text",
      std::string(kStyles) + "</w:styles><w:styles/>",
      "<w:document/>",
      "",
      std::string(kStyles) + "<w:style w:styleId=\"A\"",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + std::string(kStyles) + "</w:styles>",
  };
  for (const std::string& xml : refused) {
    StyleSheetOutline outline;
    EXPECT_FALSE(OutlineStyleSheet(xml, &outline)) << xml;
  }
}

}  // namespace
