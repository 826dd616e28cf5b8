#include "docx/style_sheet_scan.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ooxml/package.h"
#include "test_support.h"

namespace {

void ExpectSameOutline(const StyleSheetOutline& a, const StyleSheetOutline& b, const std::string& label) {
  EXPECT_EQ(a.defaults.begin, b.defaults.begin) << label;
  EXPECT_EQ(a.defaults.end, b.defaults.end) << label;
  ASSERT_EQ(a.styles.size(), b.styles.size()) << label;
  for (std::size_t i = 0; i < a.styles.size(); ++i) {
    EXPECT_EQ(a.styles[i].id, b.styles[i].id) << label;
    EXPECT_EQ(a.styles[i].type, b.styles[i].type) << label;
    EXPECT_EQ(a.styles[i].based_on, b.styles[i].based_on) << label;
    EXPECT_EQ(a.styles[i].is_default, b.styles[i].is_default) << label;
    EXPECT_EQ(a.styles[i].markup.begin, b.styles[i].markup.begin) << label;
    EXPECT_EQ(a.styles[i].markup.end, b.styles[i].markup.end) << label;
  }
}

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
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:rPr><w:b/></w:rPr ></w:style\n></w:styles>",  // blanks after names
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
      // Word's markup is plain: it is read the quick way, to the same outline.
      StyleSheetOutline plain, by_tags;
      EXPECT_TRUE(OutlinePlainStyleSheet(xml, &plain)) << entry.path().filename();
      ASSERT_TRUE(OutlineStyleSheetByTags(xml, &by_tags));
      ExpectSameOutline(plain, by_tags, entry.path().filename().string());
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
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:x a></w:x a></w:style></w:styles>",  // an end tag's name only
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:rPrX></w:rPr></w:style></w:styles>",  // names that share a start
      std::string(kStyles) + "<w:style w:styleId=\"A\"><w:rPr></w:rPrX></w:style></w:styles>",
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

// The plain reading takes the part 64 bytes at a step: tags, quoted values and names cut by a step's
// end at every place are read as the tree reads them.
TEST(StyleSheetOutline, PlainReadingHoldsAcrossItsSteps) {
  const std::string styles =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"A\"><w:name w:val=\"a > b, it's &quot;A&quot;\"/>"
      "<w:basedOn w:val=\"B\"/><w:tblStyleRowBandSizeLonger w:val=\"1\"></w:tblStyleRowBandSizeLonger></w:style>\r\n"
      "<w:style w:styleId=\"B\"/><w:style w:type=\"table\" w:styleId=\"C\"><w:basedOn w:val=\"A\"/></w:style>";
  for (int pad = 0; pad < 64; ++pad) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<w:styles xmlns:w=\"urn:w\" p=\"" + std::string(pad, '>') + "\">" +
                            styles + "</w:styles>";
    const std::string label = "pad " + std::to_string(pad);
    StyleSheetOutline plain;
    ASSERT_TRUE(OutlinePlainStyleSheet(xml, &plain)) << label;
    ExpectOutlineMatchesTree(xml, label);
    EXPECT_EQ(plain.styles.size(), 3u) << label;
  }
}

// The plain reading takes a part only as the walk tag by tag would: it declines what it does not
// take, and whatever it takes, it outlines as the walk does. Held to that over a sheet with each
// byte in turn dropped or replaced by one that means something in markup.
TEST(StyleSheetOutline, PlainReadingTakesNothingTheWalkWouldNot) {
  const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + kStyles +
                          "<w:docDefaults><w:pPrDefault/></w:docDefaults>"
                          "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"x>y\"/>"
                          "<w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr></w:style>"
                          "<w:style w:styleId=\"H\"><w:basedOn w:val=\"Normal\"/><w:pPr></w:pPr></w:style></w:styles>";
  int taken = 0;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    for (const char* replacement : {"", "<", ">", "\"", "'", "/", " ", "x", "!"}) {
      std::string changed = xml;
      changed.replace(i, 1, replacement);
      StyleSheetOutline plain, by_tags;
      if (!OutlinePlainStyleSheet(changed, &plain)) continue;
      ++taken;
      ASSERT_TRUE(OutlineStyleSheetByTags(changed, &by_tags)) << changed;
      ExpectSameOutline(plain, by_tags, changed);
    }
  }
  EXPECT_GT(taken, 100);  // the sweep reaches the plain reading, not only its refusals
}

}  // namespace
