#include "platform/document_converter.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Uses the real converter on a plain-text file, which it opens as a word-processor document.
TEST(DocumentConverter, ConvertsAndRemovesItsFiles) {
  if (!HaveDocumentConverter()) GTEST_SKIP() << "soffice is not installed";
  TempDir dir;
  WriteFile(dir / "a b.txt", "hello\n");
  std::string temp_folder;
  {
    ConvertedDocument converted = ConvertLegacyDocument(dir / "a b.txt", "docx");
    ASSERT_FALSE(converted.path().empty());
    std::string data = ReadFile(converted.path());
    EXPECT_EQ(data.substr(0, 2), "PK");  // a zip package
    temp_folder = std::filesystem::path(converted.path()).parent_path().parent_path().string();
    EXPECT_TRUE(std::filesystem::exists(temp_folder));
  }
  EXPECT_FALSE(std::filesystem::exists(temp_folder));
}

TEST(DocumentConverter, FailsForMissingFile) {
  ConvertedDocument converted = ConvertLegacyDocument("/nonexistent/x.doc", "docx");
  EXPECT_TRUE(converted.path().empty());
}

}  // namespace
