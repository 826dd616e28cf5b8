// The word-processor route of ReadDocumentText on the document model: a legacy .doc converted by
// LibreOffice, and the same file with no converter installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/automation_error.h"
#include "common/text.h"
#include "graders/windows/read_document_text.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/word/" + name;
}

TEST(ReadDocumentTextWord, ParagraphsEachEndedByTheirMark) {
  TempDir dir;
  std::filesystem::copy_file(Fixture("two.doc"), dir / "two.doc");
  std::filesystem::copy_file(Fixture("table.docx"), dir / "table.docx");
  std::string text = "old";
  ASSERT_EQ(ReadDocumentText(dir / "two.doc", text), 0);
  EXPECT_EQ(text, "one\rtwo\r");
  // Table cells end with Word's end-of-cell mark, rows with the end-of-row mark.
  ASSERT_EQ(ReadDocumentText(dir / "table.docx", text), 0);
  std::string expected =
      "Table document\rIntro paragraph before the table\r" + Utf8ToGbk("名称\r\a数量\r\a金额\r\a\r\a苹果\r\a");
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  // Without a converter the .doc cannot be opened: -1, the text untouched.
  {
    ScopedEnv path("PATH", dir.path());
    text = "old";
    EXPECT_EQ(ReadDocumentText(dir / "two.doc", text), -1);
    EXPECT_EQ(text, "old");
  }
  // A damaged document is the word processor's error, not a text.
  WriteFile(dir / "bad.doc", "PK\x03\x04 damaged");
  EXPECT_THROW(ReadDocumentText(dir / "bad.doc", text), AutomationError);
}

}  // namespace
