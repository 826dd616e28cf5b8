// Damaged and hostile packages: every one fails with AutomationError, none crashes, hangs or takes
// unbounded memory.
#include <zip.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/automation_error.h"
#include "common/text.h"
#include "docx/docx_limits.h"
#include "docx/docx_word_automation.h"
#include "test_support.h"

namespace {

const char kW[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string Rels() {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
}
std::string DocumentRels() {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/styles\" Target=\"styles.xml\"/></Relationships>";
}
std::string Styles(const std::string& inner = "") {
  return std::string("<w:styles ") + kW + ">" + inner + "</w:styles>";
}
std::string Body(const std::string& inner) {
  return std::string("<w:document ") + kW + "><w:body>" + inner + "</w:body></w:document>";
}

using Parts = std::map<std::string, std::string>;

Parts Package(const std::string& document, const std::string& styles = Styles()) {
  return {{"_rels/.rels", Rels()},
          {"word/_rels/document.xml.rels", DocumentRels()},
          {"word/document.xml", document},
          {"word/styles.xml", styles}};
}

// Writes a zip with libzip; `encrypt` names a part to encrypt with a password.
std::string Zip(const TempDir& dir, const Parts& parts, const std::string& encrypt = "") {
  std::string path = dir / "package.docx";
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_TRUE(z);
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0);
    if (name == encrypt) {
      EXPECT_EQ(zip_file_set_encryption(z, index, ZIP_EM_AES_256, "secret"), 0);
    }
  }
  EXPECT_EQ(zip_close(z), 0);
  return path;
}

std::string FirstText(const std::string& path) {
  DocxWordAutomation word;
  word.openAsNewDocument(path);
  return word.paragraphText(1);
}

TEST(DocxBadInput, AWellFormedMinimalPackageOpens) {
  TempDir dir;
  // A basedOn cycle is cut, not followed for ever.
  std::string styles = Styles(
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:style>");
  std::string path = Zip(dir, Package(Body("<w:p><w:pPr><w:pStyle w:val=\"A\"/></w:pPr><w:r><w:t xml:space=\"preserve\"> x </w:t></w:r></w:p>"), styles));
  DocxWordAutomation word;
  word.openAsNewDocument(path);
  EXPECT_EQ(word.paragraphText(1), " x \r");
  EXPECT_EQ(word.paragraphFont(1).size, 15);
}

// A style sheet is read the same whether its styles are parsed one by one as the document names
// them or, for markup outside what Word writes (a reference in an id), whole; a style the document
// names that is damaged is refused either way.
TEST(DocxBadInput, StyleSheetsReadStyleByStyleOrWhole) {
  TempDir dir;
  const std::string used =
      "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:basedOn w:val=\"T\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:style>";
  const std::string body = Body("<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
  for (const std::string& other : {std::string("<w:style w:styleId=\"U\"/>"), std::string("<w:style w:styleId=\"A&amp;B\"/>")}) {
    DocxWordAutomation word;
    word.openAsNewDocument(Zip(dir, Package(body, Styles(other + used))));
    EXPECT_EQ(word.paragraphFont(1).size, 15) << other;
  }
  // An attribute name that starts with a digit: the tags are whole, the element is not well-formed.
  const std::string damaged = "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:rPr><w:sz 1=\"30\"/></w:rPr></w:style>";
  for (const std::string& other : {std::string(""), std::string("<w:style w:styleId=\"A&amp;B\"/>")}) {
    DocxWordAutomation word;
    EXPECT_THROW(word.openAsNewDocument(Zip(dir, Package(body, Styles(other + damaged)))), AutomationError) << other;
  }
}

// Strict documents give measures with units; transitional ones bare twips and half-points.
TEST(DocxMeasures, UnitsOfStrictDocumentsAreConverted) {
  TempDir dir;
  struct Case {
    const char* paragraph;
    const char* size_value;
    float space_before, space_after, left_indent, first_line_indent, size;
  } cases[] = {
      {"<w:spacing w:before=\"8pt\" w:after=\"12.95pt\"/><w:ind w:left=\"1in\" w:firstLine=\"0.5cm\"/>", "10.5pt",
       8, 12.95f, 72, 283 / 20.0f, 10.5f},
      {"<w:spacing w:before=\"160\" w:after=\"259\"/><w:ind w:left=\"1440\" w:firstLine=\"283\"/>", "21",
       8, 12.95f, 72, 283 / 20.0f, 10.5f},
      {"<w:spacing w:before=\"1pc\" w:after=\"10mm\"/><w:ind w:left=\"-2pt\" w:firstLine=\"0\"/>", "12pt",
       12, 567 / 20.0f, -2, 0, 12},
  };
  for (const Case& c : cases) {
    // The run and the paragraph mark share the size, so the paragraph's font has one.
    std::string size = std::string("<w:rPr><w:sz w:val=\"") + c.size_value + "\"/></w:rPr>";
    std::string path = Zip(dir, Package(Body(std::string("<w:p><w:pPr>") + c.paragraph + size + "</w:pPr><w:r>" + size +
                                             "<w:t>x</w:t></w:r></w:p>")));
    DocxWordAutomation word;
    word.openAsNewDocument(path);
    WordParagraphFormat f = word.paragraphFormat(1);
    EXPECT_FLOAT_EQ(f.space_before, c.space_before) << c.paragraph;
    EXPECT_FLOAT_EQ(f.space_after, c.space_after) << c.paragraph;
    EXPECT_FLOAT_EQ(f.left_indent, c.left_indent) << c.paragraph;
    EXPECT_FLOAT_EQ(f.first_line_indent, c.first_line_indent) << c.paragraph;
    EXPECT_FLOAT_EQ(word.paragraphFont(1).size, c.size) << c.paragraph;
  }
}

// Paragraphs of one style share its properties, and a paragraph's own properties (the first element
// of each name, wherever it stands among the others) change only that paragraph, before and after
// others of the same style.
TEST(DocxMeasures, ParagraphsOfOneStyleAndTheirOwnProperties) {
  TempDir dir;
  std::string styles = Styles(
      "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:pPr><w:jc w:val=\"center\"/>"
      "<w:ind w:left=\"400\"/></w:pPr></w:style>");
  auto p = [](const std::string& props) {
    return "<w:p><w:pPr>" + props + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
  };
  std::string body = p("<w:pStyle w:val=\"S\"/>") +
                     p("<w:keepNext/><w:jc w:val=\"right\"/><w:pStyle w:val=\"S\"/><w:jc w:val=\"both\"/>") +
                     p("<w:pStyle w:val=\"S\"/>") + p("<w:pStyle w:val=\"S\"/><w:ind w:left=\"0\"/>") + p("");
  DocxWordAutomation word;
  word.openAsNewDocument(Zip(dir, Package(Body(body), styles)));
  const struct {
    int alignment;
    float left;
  } expected[] = {{1, 20}, {2, 20}, {1, 20}, {1, 0}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    WordParagraphFormat f = word.paragraphFormat(k + 1);
    EXPECT_EQ(f.alignment, expected[k].alignment) << k + 1;
    EXPECT_FLOAT_EQ(f.left_indent, expected[k].left) << k + 1;
  }
}

// Texts keep every character in UTF-8 for people to read; the graders' GBK form replaces what GBK
// lacks.
TEST(DocxMeasures, TextsInUtf8KeepCharactersOutsideGbk) {
  TempDir dir;
  std::string path = Zip(dir, Package(Body("<w:p><w:r><w:t>\xE2\x80\xA2 \xC2\xA3" "5 \xC3\xB1</w:t></w:r></w:p>")));
  DocxWordAutomation word;
  word.openAsNewDocument(path);
  EXPECT_EQ(word.paragraphTextUtf8(1), "\xE2\x80\xA2 \xC2\xA3" "5 \xC3\xB1\r");
  EXPECT_EQ(GbkToUtf8(word.paragraphText(1)).find("\xC2\xA3"), std::string::npos);
}

TEST(DocxBadInput, DamagedPackagesFailWithTheAutomationError) {
  TempDir dir;
  std::string nested_containers, nested_tables;
  for (int i = 0; i < 100000; ++i) nested_containers += "<w:sdt><w:sdtContent>";
  for (int i = 0; i < 100000; ++i) nested_containers += "</w:sdtContent></w:sdt>";
  for (int i = 0; i < 100000; ++i) nested_tables += "<w:tbl><w:tr><w:tc>";
  for (int i = 0; i < 100000; ++i) nested_tables += "<w:p/></w:tc></w:tr></w:tbl>";
  std::string many_fields = "<w:p>";
  for (int i = 0; i < 1000; ++i) many_fields += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  many_fields += "</w:p>";
  Parts no_main = Package(Body("<w:p/>"));
  no_main.erase("word/document.xml");
  Parts too_many = Package(Body("<w:p/>"));
  for (int i = 0; i < 10001; ++i) too_many["junk/" + std::to_string(i)] = "";
  // A part that inflates beyond the cap (a zip bomb in miniature: 65 MiB of blanks).
  Parts bomb = Package(Body("<w:p/>" + std::string(65u << 20, ' ')));

  struct Case {
    const char* name;
    Parts parts;
    std::string encrypt;
    const char* message;
  } cases[] = {
      {"missing main part", std::move(no_main), "", "no part word/document.xml"},
      {"damaged xml", Package("<w:document><w:body><w:p>"), "", "main part is damaged"},
      {"no body", Package(std::string("<w:document ") + kW + "/>"), "", "no body"},
      {"damaged style sheet", Package(Body("<w:p/>"), "<w:styles"), "", "style sheet is damaged"},
      {"nested containers", Package(Body(nested_containers)), "", "nested too deeply"},
      {"nested tables", Package(Body(nested_tables)), "", "nested too deeply"},
      {"nested fields", Package(Body(many_fields)), "", "fields are nested too deeply"},
      {"too many parts", std::move(too_many), "", "too many parts"},
      {"oversized part", std::move(bomb), "", "too large"},
      {"encrypted part", Package(Body("<w:p/>")), "word/document.xml", "encrypted"},
  };
  for (const Case& c : cases) {
    std::string path = Zip(dir, c.parts, c.encrypt);
    try {
      FirstText(path);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const AutomationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

std::string Repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A chain of `length` paragraph styles s0 <- s1 <- ... and a paragraph in the last one.
Parts StyleChain(std::size_t length) {
  std::string styles;
  for (std::size_t i = 0; i < length; ++i) {
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"s" + std::to_string(i) + "\">";
    if (i > 0) styles += "<w:basedOn w:val=\"s" + std::to_string(i - 1) + "\"/>";
    styles += "</w:style>";
  }
  return Package(Body("<w:p><w:pPr><w:pStyle w:val=\"s" + std::to_string(length - 1) + "\"/></w:pPr></w:p>"),
                 Styles(styles));
}

// Elements beyond the model's budgets are refused as too complex while the document is read; a
// document right at a budget still opens.
TEST(DocxBadInput, ElementBudgetsRefuseTooComplexDocuments) {
  TempDir dir;
  const std::string row_of_cells = "<w:tr>" + Repeat("<w:tc><w:p/></w:tc>", 1000) + "</w:tr>";
  std::string many_styles;
  for (std::size_t i = 0; i <= kDocxMaxStyles; ++i) many_styles += "<w:style w:styleId=\"x" + std::to_string(i) + "\"/>";
  struct Case {
    const char* name;
    Parts parts;
    const char* message;  // nullptr: opens
  } cases[] = {
      {"paragraphs at the budget", Package(Body(Repeat("<w:p/>", kDocxMaxParagraphs))), nullptr},
      {"one paragraph more", Package(Body(Repeat("<w:p/>", kDocxMaxParagraphs + 1))), "200000 paragraphs"},
      {"runs", Package(Body("<w:p>" + Repeat("<w:r/>", kDocxMaxRuns) + "</w:p>")), "500000 runs"},
      {"rows of one table",
       Package(Body("<w:tbl>" + Repeat("<w:tr><w:tc><w:p/></w:tc></w:tr>", kDocxMaxTableRows + 1) + "</w:tbl>")),
       "32767 rows in a table"},
      {"cells", Package(Body("<w:tbl>" + Repeat(row_of_cells, kDocxMaxCells / 1000 + 1) + "</w:tbl>")),
       "100000 table cells"},
      {"styles", Package(Body("<w:p/>"), Styles(many_styles)), "10000 styles"},
      {"style chain at the budget", StyleChain(kDocxMaxStyleChain), nullptr},
      {"style chain one longer", StyleChain(kDocxMaxStyleChain + 1), "64 styles in one basedOn chain"},
      {"elements of a part", Package(Body(Repeat("<w:bookmarkEnd/>", kDocxMaxPartElements + 1))),
       "1000000 XML elements"},
      {"attributes of a part", Package(Body("<w:p><w:r><w:t>" + std::string(kDocxMaxPartAttributes + 1, '=') +
                                            "</w:t></w:r></w:p>")),
       "2000000 XML attributes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Zip(dir, c.parts);
    DocxWordAutomation word;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(word.openAsNewDocument(path));
      continue;
    }
    try {
      word.openAsNewDocument(path);
      ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("too complex: more than ") + c.message), std::string::npos)
          << e.what();
    }
  }
}

TEST(DocxBadInput, TruncatedAndForeignBytesFail) {
  TempDir dir;
  std::string valid = ReadFile(Zip(dir, Package(Body("<w:p/>"))));
  for (std::string bytes : {valid.substr(0, valid.size() / 2), std::string("PK\x03\x04 not really"),
                            std::string("plain text"), std::string()}) {
    DocxWordAutomation word;
    EXPECT_THROW(word.openPackageBuffer(bytes), AutomationError);
    // A file that starts like a zip goes to the model, which refuses it.
    if (bytes.rfind("PK", 0) == 0) {
      WriteFile(dir / "cut.docx", bytes);
      EXPECT_THROW(word.openAsNewDocument(dir / "cut.docx"), AutomationError);
    }
  }
}

TEST(DocxBadInput, QueriesWithoutADocumentFail) {
  DocxWordAutomation word;
  EXPECT_THROW(word.paragraphCount(), AutomationError);
  EXPECT_THROW(word.tableCount(), AutomationError);
}

}  // namespace
