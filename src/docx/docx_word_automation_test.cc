// The .docx model against files made by python-docx and LibreOffice
// (tests/fixtures/word/make_fixtures.py).
#include "docx/docx_word_automation.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/automation_error.h"
#include "common/text.h"
#include "graders/word/word_grading.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/word/" + name;
}

std::unique_ptr<WordAutomation> Open(const std::string& name) {
  auto word = StartWordAutomation(Fixture(name));
  EXPECT_TRUE(word);
  word->openAsNewDocument(Fixture(name));
  word->selectWholeStory();
  return word;
}

TEST(DocxText, ParagraphTextsAsWordReturnsThem) {
  auto word = Open("paragraphs.docx");
  ASSERT_EQ(word->paragraphCount(), 14);
  struct Case {
    int index;
    const char* utf8;
  } cases[] = {
      {1, "Document title\r"},
      {2, "第一章 总则\r"},
      // Tab, line break, field result only, hidden text left out, a character GBK lacks as "?".
      {7, "Tab\there\vafter break 7 end ?\r"},
      {11, "Picture here: \x01\r"},
      {13, "\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(word->paragraphText(c.index), Utf8ToGbk(c.utf8)) << c.index;
  EXPECT_THROW(word->paragraphText(15), AutomationError);
  EXPECT_THROW(word->paragraphText(0), AutomationError);
}

TEST(DocxText, TableParagraphsWithCellAndRowMarks) {
  auto word = Open("table.docx");
  // 2 body paragraphs, 4 rows of 3 cells (one cell has two paragraphs), 4 end-of-row paragraphs, 2 more.
  ASSERT_EQ(word->paragraphCount(), 21);
  EXPECT_EQ(word->paragraphText(3), Utf8ToGbk("名称\r\a"));
  EXPECT_EQ(word->paragraphText(6), "\r\a");
  EXPECT_EQ(word->paragraphText(17), "15\r");
  EXPECT_EQ(word->paragraphText(18), "second line\r\a");
  EXPECT_EQ(word->paragraphText(20), "After table one\r");
  EXPECT_EQ(word->cellText(1, 4, 3), "15\rsecond line\r\a");
}

TEST(DocxFont, ParagraphFonts) {
  auto word = Open("paragraphs.docx");
  struct Case {
    int index;
    float size;
    const char* name;
    int bold, italic, color, underline, emboss;
  } cases[] = {
      // Document defaults of python-docx's template: theme minor font, 11 points.
      {1, 11, "Cambria", 0, 0, kWordColorAutomatic, 0, 0},
      // Direct formatting, East Asian font for Chinese text, BGR colour.
      {2, 16, "黑体", -1, 0, 0x0000FF, 0, 0},
      // Runs of different size and font: undefined.
      {3, kWordUndefined, "", 0, 0, kWordColorAutomatic, 0, 0},
      {5, 10.5f, "宋体", 0, 0, kWordColorAutomatic, 0, 0},
      // Latin text in one font and Chinese text in another.
      {8, 11, "", 0, 0, kWordColorAutomatic, 0, 0},
      // Character formats on the text only, not on the paragraph mark.
      {9, 11, "Cambria", 0, kWordUndefined, kWordColorAutomatic, kWordUndefined, kWordUndefined},
      // Heading 1 style: bold, 14 points, theme colour accent1 with shade BF.
      {10, 14, "Calibri", -1, 0, static_cast<int>(0xD400BFFFu), 0, 0},
  };
  for (const Case& c : cases) {
    WordFont f = word->paragraphFont(c.index);
    EXPECT_EQ(f.size, c.size) << c.index;
    EXPECT_EQ(f.name, Utf8ToGbk(c.name)) << c.index;
    EXPECT_EQ(f.bold, c.bold) << c.index;
    EXPECT_EQ(f.italic, c.italic) << c.index;
    EXPECT_EQ(f.color, c.color) << c.index;
    EXPECT_EQ(f.underline, c.underline) << c.index;
    EXPECT_EQ(f.emboss, c.emboss) << c.index;
  }
}

TEST(DocxFont, CharacterFormatsOfARun) {
  DocxWordAutomation model;
  model.openAsNewDocument(Fixture("paragraphs.docx"));
  const DocxParagraph& p = model.document().paragraphs[8];
  auto pieces = model.document().piecesOf(p);
  ASSERT_EQ(pieces.size(), 1u);
  const ResolvedRun& r = model.document().runs[pieces[0].run];
  EXPECT_TRUE(r.italic);
  EXPECT_TRUE(r.emboss);
  EXPECT_EQ(r.underline, 3);  // double
  EXPECT_EQ(r.kerning, 16);   // w:kern 32 half-points
  EXPECT_EQ(r.spacing, 2);    // w:spacing 40 twips
  EXPECT_EQ(r.scaling, 150);
  EXPECT_EQ(r.shading.texture, 125);   // pct12
  EXPECT_EQ(r.shading.background, 7);  // fill FFFF00: yellow
  EXPECT_EQ(r.shading.foreground, 6);  // color FF0000: red
  // The Strong character style (bold) inside a Heading 2 paragraph (bold) flips bold off.
  const DocxParagraph& toggled = model.document().paragraphs[11];
  auto toggled_pieces = model.document().piecesOf(toggled);
  ASSERT_EQ(toggled_pieces.size(), 1u);
  EXPECT_FALSE(model.document().runs[toggled_pieces[0].run].bold);
  EXPECT_TRUE(model.document().runs[toggled.mark_run].bold);
  EXPECT_EQ(model.paragraphFont(12).bold, kWordUndefined);
}

// A range asked for some members of its Font gives those as the whole Font has them, and WordFont's
// defaults for the others: on uniform paragraphs, mixed ones (undefined values, no name) and one
// whose name comes from the paragraph mark alone.
TEST(DocxFont, MembersAskedForAlone) {
  auto word = Open("paragraphs.docx");
  struct Member {
    unsigned bit;
    std::function<std::string(const WordFont&)> value;
  } members[] = {
      {kWordFontSize, [](const WordFont& f) { return std::to_string(f.size); }},
      {kWordFontName, [](const WordFont& f) { return f.name; }},
      {kWordFontBold, [](const WordFont& f) { return std::to_string(f.bold); }},
      {kWordFontItalic, [](const WordFont& f) { return std::to_string(f.italic); }},
      {kWordFontColor, [](const WordFont& f) { return std::to_string(f.color); }},
      {kWordFontEmboss, [](const WordFont& f) { return std::to_string(f.emboss); }},
      {kWordFontKerning, [](const WordFont& f) { return std::to_string(f.kerning); }},
      {kWordFontSpacing, [](const WordFont& f) { return std::to_string(f.spacing); }},
      {kWordFontScaling, [](const WordFont& f) { return std::to_string(f.scaling); }},
      {kWordFontUnderline, [](const WordFont& f) { return std::to_string(f.underline); }},
      {kWordFontShading, [](const WordFont& f) {
         return std::to_string(f.shading_texture) + "/" + std::to_string(f.shading_background) + "/" +
                std::to_string(f.shading_foreground);
       }},
  };
  const WordFont defaults;
  for (int index : {1, 2, 3, 8, 9, 12, word->paragraphCount()}) {
    const WordFont whole = word->paragraphFont(index);
    for (const Member& asked : members) {
      const WordFont some = word->paragraphFont(index, asked.bit);
      for (const Member& m : members)
        EXPECT_EQ(m.value(some), m.value(m.bit == asked.bit ? whole : defaults))
            << "paragraph " << index << " asked " << asked.bit << " member " << m.bit;
    }
  }
  // Mixed members read as undefined when asked for together too.
  WordFont mixed = word->paragraphFont(3, kWordFontSize | kWordFontName);
  EXPECT_EQ(mixed.size, kWordUndefined);
  EXPECT_EQ(mixed.name, "");
}

TEST(DocxParagraphFormat, IndentsSpacingAlignment) {
  auto word = Open("paragraphs.docx");
  struct Case {
    int index;
    int alignment;
    float left, right, first, before, after, line;
  } cases[] = {
      // Template defaults: after 10 points, line spacing 276/240 lines = 13.8 points.
      {1, 0, 0, 0, 0, 0, 10, 13.8f},
      {2, 1, 0, 0, 0, 0, 10, 13.8f},
      {4, 0, 36, 18, 21, 0, 10, 13.8f},
      // Character units at 10.5 points: 2 characters = 21 points; 1.5 lines = 18 points.
      {5, 0, 10.5f, 0, 21, 6, 12, 18},
      // Hanging indent, exact line spacing, space before in lines (half of the 18-point grid pitch).
      {6, 3, 0, 0, -18, 9, 10, 20},
  };
  for (const Case& c : cases) {
    WordParagraphFormat f = word->paragraphFormat(c.index);
    EXPECT_EQ(f.alignment, c.alignment) << c.index;
    EXPECT_EQ(f.left_indent, c.left) << c.index;
    EXPECT_EQ(f.right_indent, c.right) << c.index;
    EXPECT_EQ(f.first_line_indent, c.first) << c.index;
    EXPECT_EQ(f.space_before, c.before) << c.index;
    EXPECT_EQ(f.space_after, c.after) << c.index;
    EXPECT_EQ(f.line_spacing, c.line) << c.index;
  }
  EXPECT_EQ(FormatFloat(word->paragraphFormat(1).line_spacing), "13.800000");
}

TEST(DocxPictures, InlinePictureSizeAndBrightness) {
  auto word = Open("paragraphs.docx");
  EXPECT_EQ(word->inlinePictureCount(10), 0);
  ASSERT_EQ(word->inlinePictureCount(11), 1);
  WordInlinePicture p = word->inlinePicture(11, 1);
  EXPECT_EQ(FormatFloat(p.height), "36.000000");
  EXPECT_EQ(FormatFloat(p.width), "72.000000");
  EXPECT_EQ(FormatFloat(p.brightness), "0.850000");
  EXPECT_THROW(word->inlinePicture(11, 2), AutomationError);
  EXPECT_THROW(word->inlinePicture(11, 0), AutomationError);
}

TEST(DocxTables, SizeBorderAndCells) {
  auto word = Open("table.docx");
  ASSERT_EQ(word->tableCount(), 1);
  EXPECT_EQ(word->tableRowCount(1), 4);
  EXPECT_EQ(word->tableColumnCount(1), 3);
  WordBorder b = word->tableBorder(1, 1);  // Table Grid: single, sz 4, auto
  EXPECT_EQ(b.line_width, 4);
  EXPECT_EQ(b.color_index, 0);
  EXPECT_EQ(word->rowCellCount(1, 2), 3);
  EXPECT_THROW(word->rowCellCount(1, 5), AutomationError);
  EXPECT_THROW(word->tableRowCount(2), AutomationError);

  CellProperties header = ReadCellProperties(*word, 1, 1, 1);
  EXPECT_EQ(header["text"], Utf8ToGbk("名称\r"));
  EXPECT_EQ(header["bold"], "-1");
  EXPECT_EQ(header["alignment"], "1");
  EXPECT_EQ(header["size"], "11.000000");
  EXPECT_EQ(header["height"], "24.000000");  // at least 24 points
  EXPECT_EQ(header["width"], "144.000000");  // 2 inches of grid
  EXPECT_EQ(ReadCellProperties(*word, 1, 2, 1)["height"], "18.000000");        // exactly 18
  EXPECT_EQ(ReadCellProperties(*word, 1, 3, 1)["height"], "9999999.000000");    // automatic
  CellProperties shaded = ReadCellProperties(*word, 1, 3, 2);
  EXPECT_EQ(shaded["texture_bgp"], "7");
  EXPECT_EQ(shaded["texture"], "0");
  EXPECT_EQ(shaded["color"], "ff000000");
}

TEST(DocxTables, TableStyleFormatsHeaderRowFirstColumnAndBands) {
  // Light Grid Accent 1 with python-docx's look: header row and first column on, column bands off.
  auto word = Open("styled.docx");
  struct Case {
    int row, column;
    const char* bold;
    const char* name;
    const char* background;  // the band fill D3DFEE is no palette colour
  } cases[] = {
      {1, 1, "-1", "Calibri", "0"}, {1, 3, "-1", "Calibri", "0"},        // header row: major font, bold
      {2, 1, "-1", "Calibri", "9999999"},                                // first column, first row band
      {2, 2, "0", "Cambria", "9999999"}, {3, 2, "0", "Cambria", "0"},    // odd and even row bands
  };
  for (const Case& c : cases) {
    CellProperties p = ReadCellProperties(*word, 1, c.row, c.column);
    EXPECT_EQ(p["bold"], c.bold) << c.row << "," << c.column;
    EXPECT_EQ(p["name"], c.name) << c.row << "," << c.column;
    EXPECT_EQ(p["texture_bgp"], c.background) << c.row << "," << c.column;
  }
  EXPECT_EQ(word->tableBorder(1, 1).line_width, 8);
}

TEST(DocxTables, RowsOfAVerticallyMergedTableAreRefused) {
  auto word = Open("merged.docx");
  EXPECT_EQ(word->tableRowCount(1), 3);
  EXPECT_EQ(word->tableColumnCount(1), 2);
  EXPECT_THROW(word->rowCellCount(1, 1), AutomationError);
  EXPECT_THROW(word->cellText(1, 1, 1), AutomationError);
}

TEST(DocxLegacy, DocIsConvertedByLibreOffice) {
  auto word = Open("two.doc");
  ASSERT_EQ(word->paragraphCount(), 2);
  EXPECT_EQ(word->paragraphText(1), "one\r");
  EXPECT_EQ(word->paragraphText(2), "two\r");
}

TEST(DocxLegacy, WithoutConverterADocCannotBeStarted) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path());
  EXPECT_FALSE(StartWordAutomation(Fixture("two.doc")));
  EXPECT_TRUE(StartWordAutomation(Fixture("two.docx")));
}

std::string MadeHere(const std::string& name) {
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/office/" + name;
}

// The style sheet is optional: without one the text takes Word's built-in defaults (10-point Times
// New Roman where the document says nothing).
TEST(DocxRealDocuments, PackagesWithoutAStyleSheetOpen) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  DocxWordAutomation word;
  word.openAsNewDocument(SharedFixture("office/55733.docx"));
  ASSERT_EQ(word.paragraphCount(), 1);
  EXPECT_EQ(word.paragraphText(1), "TEST\r");
  WordFont font = word.paragraphFont(1);
  EXPECT_EQ(font.name, "Cambria");
  EXPECT_EQ(font.size, static_cast<float>(kWordUndefined));  // the run's 11 points, the mark's default 10
  EXPECT_EQ(word.paragraphFormat(1).alignment, 0);
  word.openAsNewDocument(SharedFixture("office/Bug60341.docx"));
  EXPECT_EQ(word.paragraphCount(), 0);
}

// A phonetic guide keeps its base text in the paragraph; the guide text is not part of it.
TEST(DocxRealDocuments, RubyBaseTextIsTheText) {
  DocxWordAutomation word;
  word.openAsNewDocument(MadeHere("lo-text.docx"));
  ASSERT_GE(word.paragraphCount(), 2);
  EXPECT_EQ(word.paragraphText(2), Utf8ToGbk("东京は日本の首都です。\r"));
}

// Files saved with a password are refused at once with a message that says so, before any
// conversion is tried.
void ExpectRefusedAsProtected(const std::string& path) {
  DocxWordAutomation word;
  try {
    word.openAsNewDocument(path);
    ADD_FAILURE() << path << " opened";
  } catch (const AutomationError& e) {
    EXPECT_NE(std::string(e.what()).find("password-protected"), std::string::npos) << path << ": " << e.what();
  }
}

TEST(DocxRealDocuments, PasswordProtectedDocumentsAreRefused) {
  ExpectRefusedAsProtected(MadeHere("lo-protected.doc"));
  // No converter is needed to say so.
  TempDir empty;
  ScopedEnv path("PATH", empty.path());
  EXPECT_TRUE(StartWordAutomation(MadeHere("lo-protected.doc")));
}

TEST(DocxRealDocuments, EncryptedPackagesSavedByWordAreRefused) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  ExpectRefusedAsProtected(SharedFixture("office/bug53475-password-is-solrcell.docx"));
}

}  // namespace
