// A file-operation question done on Windows (under Wine in the tests) with the shell's own
// operations, and graded: folders, a moved file, a shortcut on the desktop made through the link
// object, a file deleted into the Recycle Bin, attributes and a copied file's content.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "platform/code_page.h"
#include "graders/windows/grade_windows.h"
#include "graders/word/grade_word.h"
#include "platform/desktop.h"
#include "platform/win32/win32_test_support.h"

namespace {

// The texts are written in UTF-8 here and stored as GBK, as criteria files are.
std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

class WindowsQuestionTest : public ::testing::Test {
 protected:
  WindowsQuestionTest() {
    WriteGbkNamedFile(web_root_ + "score\\info\\win.ini",
                      Gbk("[msg]\nexist=不存在\nhide=未隐藏\nsystem=不是系统文件\nreadonly=不是只读\n"
                          "archive=没有存档属性\ncontent=内容不符\n"));
    WriteGbkNamedFile(criteria_, Gbk(Criteria()));
  }
  ~WindowsQuestionTest() override { DeleteFileW(WidePath(desktop_link_).c_str()); }

  std::string Criteria() const {
    std::string w = GbkToUtf8(work_.path());
    return "[msg]\npath=win.ini\n"
           "[todo]\nitem=content,attr,delete,shortcut,move,if_exist\n"
           "[if_exist]\nnum=1\nitem_1=" + w + "\\练习," + w + "\\练习\\说明.txt\n"
           "[move]\nnum=1\nsrc_1=" + w + "\\a.txt\ntarget_1=" + w + "\\练习\\a.txt\n"
           "[shortcut]\nnum=1\nshortcut_1=DESKTOP\\" + GbkToUtf8(link_name_) + "\ntarget_1=" + w + "\\练习\\说明.txt\n"
           "[delete]\nnum=1\nitem_1=" + GbkToUtf8(deleted_name_) + "\n"
           "[attr]\nitems=readonly,hide,system,archive\nhide=" + w + "\\练习\\h.txt\nreadonly=" + w +
           "\\练习\\说明.txt\nsystem=" + w + "\\练习\\s.txt\narchive=" + w + "\\练习\\a.txt\n"
           "[content]\nnum=1\nfn1=" + w + "\\练习\\说明.txt\ncontent1=这是一份练习材料\n"
           "[score]\nall_score=15\nif_exist_item_1=2\nmove_src_1=2\nshortcut_1=2\ndelete_item_1=2\n"
           "attr_hide=1\nattr_readonly=1\nattr_system=1\nattr_archive=1\ncontent_fn1=1\nmove=1\nshortcut=1\n";
  }

  // What the candidate does, each step with the call Explorer makes for it.
  void DoTheQuestion() {
    std::string practice = work_ / Gbk("练习");
    ASSERT_TRUE(CreateDirectoryW(WidePath(practice).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(WidePath(work_ / "source.txt").c_str(), WidePath(practice + Gbk("\\说明.txt")).c_str(), TRUE));
    ASSERT_TRUE(MoveFileW(WidePath(work_ / "a.txt").c_str(), WidePath(practice + "\\a.txt").c_str()));
    WriteGbkNamedFile(practice + "\\h.txt", "h");
    WriteGbkNamedFile(practice + "\\s.txt", "s");
    ASSERT_TRUE(SetFileAttributesW(WidePath(practice + "\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(WidePath(practice + "\\s.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(WidePath(practice + Gbk("\\说明.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(WidePath(practice + "\\a.txt").c_str(), FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_NO_FATAL_FAILURE(MakeShellLink(desktop_link_, practice + Gbk("\\说明.txt")));
    ASSERT_NO_FATAL_FAILURE(DeleteToRecycleBin(work_ / deleted_name_));
  }

  GradeResult Grade() {
    GradeResult result{0, 77, false, ""};
    status_ = GradeWindowsTask(criteria_, result, web_root_);
    return result;
  }

  WindowsTempDir work_;
  const std::string unique_ = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  const std::string link_name_ = Gbk("说明-") + unique_ + ".lnk";
  const std::string deleted_name_ = Gbk("废弃-") + unique_ + ".txt";
  const std::string desktop_link_ = GetDesktopFolder() + "\\" + link_name_;
  const std::string web_root_ = work_ / "webroot\\";
  const std::string criteria_ = web_root_ + "score\\windows\\q1.ini";
  int status_ = 99;

  void SetUp() override {
    WriteGbkNamedFile(work_ / "source.txt", Gbk("这是一份练习材料\r\n"));
    WriteGbkNamedFile(work_ / "a.txt", "a");
    WriteGbkNamedFile(work_ / deleted_name_, "old");
  }
};

TEST_F(WindowsQuestionTest, TheQuestionDoneInTheShellGetsFullMarks) {
  ASSERT_NO_FATAL_FAILURE(DoTheQuestion());
  GradeResult result = Grade();
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(GbkToUtf8(result.feedback), "");
  EXPECT_EQ(result.full_mark, 15);
  EXPECT_EQ(result.score, 15);
  EXPECT_TRUE(result.done);
}

TEST_F(WindowsQuestionTest, AnUndoneStepLosesItsPointsAndIsNamed) {
  ASSERT_NO_FATAL_FAILURE(DoTheQuestion());
  std::string hidden = work_ / Gbk("练习\\h.txt");
  ASSERT_TRUE(SetFileAttributesW(WidePath(hidden).c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(DeleteFileW(WidePath(desktop_link_).c_str()));
  GradeResult result = Grade();
  EXPECT_EQ(status_, 0);
  // The shortcut (2 and its group's 1) and the hidden file (1) are lost.
  EXPECT_EQ(result.score, 11);
  EXPECT_FALSE(result.done);
  std::string feedback = GbkToUtf8(result.feedback);
  EXPECT_NE(feedback.find("没有在桌面上检测到"), std::string::npos) << feedback;
  EXPECT_NE(feedback.find(GbkToUtf8(hidden) + "未隐藏<br>"), std::string::npos) << feedback;
}

// A candidate's document in a folder with a Chinese name, as the candidate folder is: the package
// is opened by its UTF-16 name.
TEST(WindowsDocuments, AnswersInFoldersWithChineseNamesAreGraded) {
  WindowsTempDir work;
  const std::string source = std::string(QUIZHOST_SOURCE_DIR) + "/";
  const std::string web_root = source + "dist/web/nginx/webroot/";
  std::string answer = work / Gbk("考生文件夹\\答案.docx");
  WriteGbkNamedFile(answer, "");
  ASSERT_TRUE(CopyFileW(WidePath(source + "tests/fixtures/demo/answers/1.docx").c_str(), WidePath(answer).c_str(), FALSE));
  GradeResult result;
  EXPECT_EQ(GradeWordDocument(answer, web_root + "score/word/1.ini", result, web_root), 0);
  EXPECT_EQ(GbkToUtf8(result.feedback), "");
  EXPECT_EQ(result.full_mark, 10);
  EXPECT_EQ(result.score, 10);
}

}  // namespace
