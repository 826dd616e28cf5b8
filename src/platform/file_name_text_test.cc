#include "platform/file_name_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace {

TEST(FileNameTextTest, FileNameToGbkConvertsOnlyWhatItCanHoldWhole) {
  EXPECT_EQ(FileNameToGbk("plain.txt"), "plain.txt");
  EXPECT_EQ(FileNameToGbk("\xE6\x8A\xA5\xE5\x91\x8A.txt"), "\xB1\xA8\xB8\xE6.txt");  // 报告.txt
  EXPECT_EQ(FileNameToGbk("\xB1\xA8\xB8\xE6.txt"), "\xB1\xA8\xB8\xE6.txt");          // GBK already
  EXPECT_EQ(FileNameToGbk("\xDE\x93.txt"), "\xDE\x93.txt");  // Thaana letter: no GBK form, kept
}

TEST(FileNameTextTest, PercentDecode) {
  EXPECT_EQ(PercentDecode("a%20b%2Fc%e6%8A%a5"), "a b/c\xE6\x8A\xA5");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

// The shell writes names as GBK bytes, a file manager as UTF-8; one path may hold both.
TEST(FileNameTextTest, OnDiskPathFindsEitherSpellingPerComponent) {
  TempDir dir;
  const std::string exam_gbk = Utf8ToGbk("考生文件夹");
  const std::string practice_utf8 = "练习";
  const std::string file_gbk = Utf8ToGbk("说明.txt");
  WriteFile(dir / (exam_gbk + "/" + practice_utf8 + "/" + file_gbk), "x");
  const std::string base = dir.path() + "/" + exam_gbk + "/";
  const std::string practice_gbk = Utf8ToGbk(practice_utf8);

  EXPECT_EQ(OnDiskPath(base + practice_gbk + "/" + file_gbk), base + practice_utf8 + "/" + file_gbk);
  EXPECT_EQ(OnDiskPath(base + practice_gbk + "/"), base + practice_utf8 + "/");
  // A component found neither way: the rest stays as written.
  EXPECT_EQ(OnDiskPath(base + Utf8ToGbk("别处") + "/" + file_gbk), base + Utf8ToGbk("别处") + "/" + file_gbk);
  EXPECT_EQ(OnDiskPath(dir.path() + "/ascii/only"), dir.path() + "/ascii/only");

  // Creating: what exists keeps its spelling, what is missing is spelled in UTF-8.
  EXPECT_EQ(PathToCreate(base + practice_gbk + "/" + Utf8ToGbk("新建") + "/" + Utf8ToGbk("文件夹")),
            base + practice_utf8 + "/新建/文件夹");
  const std::string not_gbk = "\x81";  // a lone lead byte is kept as written
  EXPECT_EQ(PathToCreate(base + not_gbk), base + not_gbk);
}

}  // namespace
