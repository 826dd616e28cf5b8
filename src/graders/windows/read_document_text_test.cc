/*
 * Tests ReadDocumentText inside a temporary home and install folder: files read as raw bytes,
 * paths that are missing or not regular files returning -2, and a .doc returning -1 when no
 * converter can be found.
 */
#include "graders/windows/read_document_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing_home.h"
#include "test_support.h"

namespace {

class ReadDocumentTextTest : public ::testing::Test {
 protected:
  TestingHome home_;
  TempDir install_;
  ScopedEnv install_env_{"QUIZHOST_INSTALL_DIR", install_.path()};
  const std::string dir_ = home_.path() + "/docs";
};

TEST_F(ReadDocumentTextTest, OtherFilesAreReadAsRawBytes) {
  WriteFile(dir_ + "/a.txt", "abc\r\n");
  WriteFile(dir_ + "/b.DOC", "\xB2\xE2\xCA\xD4 raw");  // upper case: not a word-processor document
  // Split at ".", element 1 of this path is "y/c", not "doc", so the file is read as raw bytes.
  WriteFile(dir_ + "/x.y/c.doc", "in a dotted folder");
  // The length is given explicitly because of the embedded zero byte; reading stops there and
  // gives "before".
  WriteFile(dir_ + "/zero.bin", std::string("before\0after", 12));
  WriteFile(dir_ + "/empty", "");
  // This is where the test case's "C:\exam\d.txt" is found once mapped.
  WriteFile(home_.data() + "/quizhost/drive_c/exam/d.txt", "on drive C");
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {
      {dir_ + "/a.txt", "abc\r\n"},
      {dir_ + "/b.DOC", "\xB2\xE2\xCA\xD4 raw"},
      {dir_ + "/x.y/c.doc", "in a dotted folder"},
      {dir_ + "/zero.bin", "before"},
      {dir_ + "/empty", ""},
      {"C:\\exam\\d.txt", "on drive C"},
  };
  for (const Case& c : cases) {
    // The text is seeded with "old", so an expected empty result shows that the text was
    // overwritten.
    std::string text = "old";
    EXPECT_EQ(ReadDocumentText(c.path, text), 0) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
}

TEST_F(ReadDocumentTextTest, MissingOrUnreadableLeavesTheTextAlone) {
  std::filesystem::create_directories(dir_ + "/folder");
  ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  // The missing .doc gives -2, not -1, because the path is checked for existence before the word
  // processor is started.
  for (const std::string& path : {dir_ + "/none.txt", dir_ + "/none.doc", dir_ + "/folder", dir_ + "/pipe"}) {
    std::string text = "old";
    EXPECT_EQ(ReadDocumentText(path, text), -2) << path;
    EXPECT_EQ(text, "old") << path;
  }
}

// A legacy .doc needs the converter; without one on PATH the word processor "cannot start".
TEST_F(ReadDocumentTextTest, LegacyDocumentWithoutConverterCannotStart) {
  // If this file were read as raw bytes the result would be 0; getting -1 shows it took the
  // word-processor route.
  WriteFile(dir_ + "/a.doc", "not read as bytes");
  ScopedEnv path("PATH", dir_);
  std::string text = "old";
  EXPECT_EQ(ReadDocumentText(dir_ + "/a.doc", text), -1);
  EXPECT_EQ(text, "old");
}

}  // namespace
