#include "graders/windows/grade_windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/automation_error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "platform/code_page.h"
#include "platform/process.h"
#include "ends_by_itself.h"
#include "testing_home.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A file: URL's path as file managers write it: every byte outside the unreserved set escaped.
std::string FileUrlPath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

struct Graded {
  int status;
  int full_mark;
  int score;
  std::string feedback;  // UTF-8
};

// A web root with one criteria file and its feedback texts, below a private home whose desktop,
// trash and drive folders the grader inspects.
class WindowsGraderTest : public ::testing::Test {
 protected:
  WindowsGraderTest() {
    fs::create_directories(desktop_);
    WriteFile(web_root_ + "score/info/win.ini",
              Utf8ToGbk("[msg]\nexist=不存在\nhide=未隐藏\nsystem=不是系统文件\nreadonly=不是只读\n"
                        "archive=没有存档属性\ncontent=内容不符\n"));
  }

  // Grades a criteria file (UTF-8 here, stored as GBK) that names the feedback file above unless it
  // has a [msg] section of its own. The score starts at 77 to show when it is left alone.
  Graded Grade(const std::string& criteria_utf8) {
    std::string text = criteria_utf8;
    if (text.find("[msg]") == std::string::npos) text = "[msg]\npath=win.ini\n" + text;
    WriteFile(criteria_, Utf8ToGbk(text));
    GradeResult graded{0, 77, false, ""};
    int status = GradeWindowsTask(criteria_, graded, web_root_);
    return Graded{status, graded.full_mark, graded.score, GbkToUtf8(graded.feedback)};
  }
  std::string Make(const std::string& path, const std::string& content = "x") {
    WriteFile(path, content);
    return path;
  }
  std::string DriveC() const { return home_.data() + "/quizhost/drive_c"; }

  TestingHome home_;
  TempDir install_;
  ScopedEnv install_env_{"QUIZHOST_INSTALL_DIR", install_.path()};
  const std::string desktop_ = home_.path() + "/Desktop";
  const std::string web_root_ = home_.path() + "/webroot/";
  const std::string criteria_ = web_root_ + "score/windows/q1.ini";
  const std::string files_ = home_.path() + "/files";
};

TEST_F(WindowsGraderTest, MissingCriteriaFileLeavesTheScoresAlone) {
  GradeResult graded{5, 3, false, "before;"};
  int& full_mark = graded.full_mark;
  int& score = graded.score;
  std::string& feedback = graded.feedback;
  EXPECT_EQ(GradeWindowsTask(home_.path() + "/none.ini", graded, web_root_), -2);
  EXPECT_EQ(GbkToUtf8(feedback), "before;相关文件不存在");
  EXPECT_EQ(full_mark, 5);
  EXPECT_EQ(score, 3);
}

TEST_F(WindowsGraderTest, FullMarkAndTodoList) {
  Make(files_ + "/here.txt");
  std::string checks = "[if_exist]\nnum=1\nitem_1=" + files_ + "/gone.txt\n[move]\nnum=1\nsrc_1=" + files_ +
                       "/here.txt\ntarget_1=" + files_ + "/there.txt\n";
  // Groups run in their fixed order whatever the order of the list; names are exact.
  Graded g = Grade("[score]\nall_score=9\n[todo]\nitem=move,if_exist\n" + checks);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.full_mark, 9);
  EXPECT_EQ(g.score, 0);
  EXPECT_EQ(g.feedback, files_ + "/gone.txt不存在<br>没有检测到" + files_ + "/here.txt移动操作<br>");

  g = Grade("[todo]\nitem=Move,if_exist\n" + checks);
  EXPECT_EQ(g.full_mark, -999998);
  EXPECT_EQ(g.feedback, files_ + "/gone.txt不存在<br>");
  g = Grade(checks);
  EXPECT_EQ(g.score, 0);
  EXPECT_EQ(g.feedback, "");
}

TEST_F(WindowsGraderTest, IfExist) {
  Make(desktop_ + "/a.txt");
  Make(DriveC() + "/exam/b.txt");
  fs::create_directories(files_ + "/folder");
  struct Case {
    std::string items;  // [if_exist] and [score] lines
    int score;
    std::string feedback;
  } cases[] = {
      // An empty list passes.
      {"num=1\nitem_1=\n[score]\nif_exist_item_1=2\n", 2, ""},
      // Paths are shown as the criteria write them, the desktop as the candidate's desktop.
      {"num=1\nitem_1=DESKTOP\\a.txt,DESKTOP\\b\n", 0, "桌面\\b不存在<br>"},
      {"num=2\nitem_1=DESKTOP\\a.txt,C:\\exam\\b.txt\nitem_2=" + files_ + "\\folder\\\n[score]\nif_exist_item_2=4\n",
       5, ""},
      // Only the exact upper-case word names the desktop.
      {"num=1\nitem_1=desktop\\a.txt\n", 0, "desktop\\a.txt不存在<br>"},
      {"num=1\nitem_1=C:\\exam\\x.txt,C:\\exam\\y.txt\n", 0,
       "C:\\exam\\x.txt不存在<br>C:\\exam\\y.txt不存在<br>"},
      // Absent count: nothing happens.
      {"item_1=DESKTOP\\a.txt\n", 0, ""},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=if_exist\n[if_exist]\n" + c.items);
    EXPECT_EQ(g.score, c.score) << c.items;
    EXPECT_EQ(g.feedback, c.feedback) << c.items;
  }
}

// The desktop folder is the one the desktop environment names, whatever its name.
TEST_F(WindowsGraderTest, DesktopRuleUsesTheUserDirsDesktop) {
  const std::string desk = home_.path() + "/\xE4\xB8\xAD";  // "中" in UTF-8: three bytes
  WriteFile(home_.config() + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\xE4\xB8\xAD\"\n");
  Make(desk + "/a.txt");
  Graded g = Grade("[todo]\nitem=if_exist\n[if_exist]\nnum=1\nitem_1=DESKTOP\\a.txt,DESKTOP\\b.txt\n");
  EXPECT_EQ(g.score, 0);
  // a.txt was found there; the feedback names the desktop as the candidate knows it.
  EXPECT_EQ(g.feedback, "桌面\\b.txt不存在<br>");
}

TEST_F(WindowsGraderTest, Move) {
  Make(desktop_ + "/moved1.txt");
  Make(files_ + "/moved2.txt");
  Make(files_ + "/stayed.txt");
  Make(files_ + "/copy.txt");
  std::string long_src = "/x/" + std::string(300, 'a');
  struct Case {
    std::string lines;  // [move] and [score] lines
    int score;
    std::string feedback;
  } cases[] = {
      {"num=2\nsrc_1=" + files_ + "/moved1.txt\ntarget_1=DESKTOP\\moved1.txt\nsrc_2=DESKTOP\\moved2.txt\ntarget_2=" +
           files_ + "/moved2.txt\n[score]\nmove=3\n",
       5, ""},
      {"num=2\nsrc_1=" + files_ + "/moved1.txt\ntarget_1=DESKTOP\\moved1.txt\nsrc_2=" + files_ +
           "/stayed.txt\ntarget_2=" + files_ + "/copy.txt\n[score]\nmove=3\nmove_src_1=4\n",
       4, "没有检测到" + files_ + "/stayed.txt移动操作<br>"},
      // Source gone but target missing too.
      {"num=1\nsrc_1=" + files_ + "/nothing.txt\ntarget_1=DESKTOP\\nothing.txt\n", 0,
       "没有检测到" + files_ + "/nothing.txt移动操作<br>"},
      // A value longer than its buffer is cut to 259 bytes.
      {"num=1\nsrc_1=" + long_src + "\ntarget_1=DESKTOP\\moved1.txt\n", 1, ""},
      {"num=1\nsrc_1=" + files_ + "/stayed.txt" + std::string(300, 'b') + "\ntarget_1=/none\n", 0,
       "没有检测到" + (files_ + "/stayed.txt" + std::string(300, 'b')).substr(0, 259) + "移动操作<br>"},
      // No moves at all: the group bonus still counts.
      {"num=0\n[score]\nmove=2\n", 2, ""},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=move\n[move]\n" + c.lines);
    EXPECT_EQ(g.score, c.score) << c.lines;
    EXPECT_EQ(g.feedback, c.feedback) << c.lines;
  }
}

TEST_F(WindowsGraderTest, Shortcut) {
  SKIP_WITHOUT_SHARED_FIXTURES("lnk");
  // A link written by Windows to C:\test\a.txt, a symbolic link made here to the same kind of
  // target, and a file that is no link at all.
  WriteFile(desktop_ + "/a.lnk", ReadFile(SharedFixture("lnk/ms_shllink_spec_example.lnk")));
  fs::create_directories(DriveC() + "/test");
  fs::create_symlink(DriveC() + "/test/b.txt", desktop_ + "/b");
  Make(files_ + "/broken.lnk", "not a link");
  const std::string written_a = "C:\\test\\a.txt";
  struct Case {
    std::string lines;
    int score;
    std::string feedback;
  } cases[] = {
      {"num=2\nshortcut_1=DESKTOP\\a.lnk\ntarget_1=C:\\test\\a.txt\nshortcut_2=DESKTOP\\b\ntarget_2=C:\\test\\b.txt\n"
       "[score]\nshortcut_1=2\nshortcut=5\n",
       8, ""},
      // Letter case matters.
      {"num=1\nshortcut_1=DESKTOP\\a.lnk\ntarget_1=C:\\Test\\a.txt\n[score]\nshortcut=5\n", 0,
       "没有检测到C:\\Test\\a.txt的快捷方式<br>"},
      {"num=1\nshortcut_1=DESKTOP\\missing.lnk\ntarget_1=C:\\test\\a.txt\n", 0,
       "没有在桌面上检测到" + written_a + "的快捷方式<br>"},
      {"num=1\nshortcut_1=" + files_ + "/missing.lnk\ntarget_1=C:\\test\\a.txt\n", 0,
       "没有检测到" + written_a + "的快捷方式<br>"},
      {"num=1\nshortcut_1=" + files_ + "/broken.lnk\ntarget_1=C:\\test\\a.txt\n", 0,
       written_a + "的快捷方式检测出错<br>"},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=shortcut\n[shortcut]\n" + c.lines);
    EXPECT_EQ(g.score, c.score) << c.lines;
    EXPECT_EQ(g.feedback, c.feedback) << c.lines;
  }
}

// Links as a Linux file manager makes them: a symbolic link ("send to desktop") or a desktop entry,
// at the place the criteria name, with or without ".lnk". Names on disk are UTF-8.
TEST_F(WindowsGraderTest, ShortcutsAsLinuxMakesThem) {
  const std::string folder = DriveC() + "/考生文件夹/练习";
  const std::string file = folder + "/说明.txt";
  Make(file);
  Make(files_ + "/other.txt");
  fs::create_symlink(folder, desktop_ + "/练习");
  fs::create_symlink(file, desktop_ + "/说明.lnk");
  WriteFile(desktop_ + "/资料.desktop",
            "[Desktop Entry]\nType=Link\nName=资料\nURL=file://" + FileUrlPath(file) + "\n");
  fs::create_symlink(files_ + "/other.txt", desktop_ + "/别的");
  Make(desktop_ + "/副本", "a copy of the file is no link");
  struct Case {
    std::string link, target;
    int score;
    std::string feedback;
  } cases[] = {
      {"DESKTOP\\练习.lnk", "C:\\考生文件夹\\练习", 2, ""},             // symbolic link without ".lnk"
      {"DESKTOP\\说明.lnk", "C:\\考生文件夹\\练习\\说明.txt", 2, ""},  // symbolic link named ".lnk"
      {"DESKTOP\\资料.LNK", "C:\\考生文件夹\\练习\\说明.txt", 2, ""},  // desktop entry
      {"DESKTOP\\别的.lnk", "C:\\考生文件夹\\练习\\说明.txt", 0,
       "没有检测到C:\\考生文件夹\\练习\\说明.txt的快捷方式<br>"},
      {"DESKTOP\\副本.lnk", "C:\\考生文件夹\\练习\\说明.txt", 0,
       "没有在桌面上检测到C:\\考生文件夹\\练习\\说明.txt的快捷方式<br>"},
      // Only a ".lnk" name has other forms.
      {"DESKTOP\\练习.url", "C:\\考生文件夹\\练习", 0, "没有在桌面上检测到C:\\考生文件夹\\练习的快捷方式<br>"},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=shortcut\n[shortcut]\nnum=1\nshortcut_1=" + c.link + "\ntarget_1=" + c.target +
                     "\n[score]\nshortcut_1=2\n");
    EXPECT_EQ(g.score, c.score) << c.link;
    EXPECT_EQ(g.feedback, c.feedback) << c.link;
  }
}

TEST_F(WindowsGraderTest, DeleteLooksIntoTheTrash) {
  // Names on disk are UTF-8, as the desktop writes them; the criteria name them in GBK.
  for (std::string name : {"trashed.txt", "删除我.txt"}) {
    std::string path = Make(files_ + "/" + name);
    ASSERT_EQ(RunProcess({"trash-put", path}, "", 30000), 0) << path;
  }
  Graded g = Grade("[todo]\nitem=delete\n[delete]\nnum=5\nitem_1=trashed.txt\nitem_2=删除我.txt\n"
                   "item_3=report.txt\nitem_4=abc\nitem_5=报告.txt\n[score]\ndelete_item_1=3\n");
  EXPECT_EQ(g.score, 4);
  EXPECT_EQ(g.feedback, "没有检测到report删除操作<br>没有检测到删除操作<br>没有检测到报告删除操作<br>");
}

TEST_F(WindowsGraderTest, Attributes) {
  std::string a = Make(files_ + "/a.txt");
  std::string b = Make(files_ + "/b.txt");
  std::string ro = Make(files_ + "/ro.txt");
  std::string sys = Make(files_ + "/sys.txt");
  WriteFile(files_ + "/.hidden", "a.txt\nb.txt\n");
  chmod(ro.c_str(), 0444);
  ASSERT_EQ(RunProcess({"setfattr", "-n", "user.DOSATTRIB", "-v", "\"0x24\"", sys}, "", 10000), 0);
  struct Case {
    std::string lines;  // [attr] and [score] lines
    int score;
    std::string feedback;
  } cases[] = {
      // Points per file; one failure costs the bonus.
      {"items=readonly,hide\nhide=" + a + "," + b + "\nreadonly=" + a + "\n[score]\nattr_hide=2\nattr=10\n", 4,
       a + "不是只读<br>"},
      // Names are visited in sorted order: the hide failure comes before the readonly one.
      {"items=readonly,hide\nhide=" + ro + "\nreadonly=" + a + "\n", 0, ro + "未隐藏<br>" + a + "不是只读<br>"},
      {"items=system,archive,readonly,hide\nsystem=" + sys + "\narchive=" + sys + "," + a + "\nreadonly=" + ro +
           "\nhide=" + b + "\n[score]\nattr=10\n",
       15, ""},
      // A missing file earns nothing and costs the bonus, without a fragment.
      {"items=hide\nhide=" + a + "," + files_ + "/none.txt\n[score]\nattr=10\n", 1, ""},
      {"items=system\nsystem=" + a + "\n", 0, a + "不是系统文件<br>"},
      // A name this grader does not know tests nothing and fails with its (absent) text.
      {"items=bogus\nbogus=" + a + "\n[score]\nattr=10\n", 0, a + "<br>"},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=attr\n[attr]\n" + c.lines);
    EXPECT_EQ(g.score, c.score) << c.lines;
    EXPECT_EQ(g.feedback, c.feedback) << c.lines;
  }
}

TEST_F(WindowsGraderTest, ContentAndItsPenalty) {
  Make(files_ + "/same.txt", "  hello world\r\n");
  Make(files_ + "/other.txt", "something else");
  Make(files_ + "/zero.txt", std::string("hello\0tail", 10));
  Make(DriveC() + "/copy/c.txt", "copied");
  struct Case {
    std::string lines;  // [content] and [score] lines
    int score;
    std::string feedback;
  } cases[] = {
      {"num=3\nfn1=" + files_ + "/same.txt\ncontent1=hello world\nfn2=" + files_ + "/zero.txt\ncontent2=hello\n"
       "fn3=C:\\copy\\c.txt\ncontent3=\tcopied \n[score]\ncontent_fn2=5\n",
       7, ""},
      // A missing file is skipped without a trace.
      {"num=1\nfn1=" + files_ + "/none.txt\ncontent1=x\n", 0, ""},
      {"num=1\nfn1=" + files_ + "/other.txt\ncontent1=hello\n", 0, files_ + "/other.txt内容不符<br>"},
      // Zero points: a mismatch costs one point and says the file was not copied.
      {"num=2\nfn1=" + files_ + "/same.txt\ncontent1=hello world\nfn2=" + files_ +
           "/other.txt\ncontent2=hello\n[score]\ncontent_fn2=0\n",
       0, files_ + "/other.txt内容不符：文件不是复制过来的<br>"},
  };
  for (const Case& c : cases) {
    Graded g = Grade("[todo]\nitem=content\n[content]\n" + c.lines);
    EXPECT_EQ(g.score, c.score) << c.lines;
    EXPECT_EQ(g.feedback, c.feedback) << c.lines;
  }
  // A negative sum leaves the caller's score as it was.
  Graded g = Grade("[todo]\nitem=content\n[content]\nnum=1\nfn1=" + files_ +
                   "/other.txt\ncontent1=hello\n[score]\ncontent_fn1=0\n");
  EXPECT_EQ(g.score, 77);
  EXPECT_EQ(g.feedback, files_ + "/other.txt内容不符：文件不是复制过来的<br>");
}

// The file question shipped with the demo exam, answered the way a candidate does it here: the
// folder made in a file manager (a UTF-8 name), the working file copied in under a typed name and
// made read-only, a link to it sent to the desktop, and a folder made and moved to the trash. Each
// step earns its points; a step left out is named in the question's terms.
TEST_F(WindowsGraderTest, DemoExamFileQuestion) {
  const std::string demo_root = std::string(QUIZHOST_SOURCE_DIR) + "/dist/web/nginx/webroot/";
  const std::string candidate = DriveC() + "/考生文件夹";
  const std::string folder = candidate + "/练习";
  const std::string copy = folder + "/说明.txt";
  const std::string link = desktop_ + "/说明.txt";  // named after its target, as the file manager does
  const std::string trash = home_.data() + "/Trash";
  fs::create_directories(folder);
  fs::copy_file(demo_root + "operation/1001/windows/3.txt", copy);
  struct Case {
    mode_t mode;
    bool linked;
    bool trashed;
    int score;
    std::string feedback;
  } cases[] = {
      {0444, true, true, 10, ""},
      // The file is named as the question names it, not as this machine's folder.
      {0644, true, true, 8, "C:\\考生文件夹\\练习\\说明.txt没有设为只读<br>"},
      {0444, false, true, 8, "没有在桌面上检测到C:\\考生文件夹\\练习\\说明.txt的快捷方式<br>"},
      {0444, true, false, 9, "没有检测到temp删除操作<br>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feedback);
    chmod(copy.c_str(), c.mode);
    fs::remove(link);
    if (c.linked) fs::create_symlink(copy, link);
    fs::remove_all(trash);
    if (c.trashed) {
      fs::create_directories(candidate + "/temp.bak");
      ASSERT_EQ(RunProcess({"trash-put", candidate + "/temp.bak"}, "", 30000), 0);
    }
    GradeResult graded{0, 0, false, {}};
    EXPECT_EQ(GradeWindowsTask(demo_root + "score/windows/3.ini", graded, demo_root), 0);
    EXPECT_EQ(graded.full_mark, 10);
    EXPECT_EQ(graded.score, c.score);
    EXPECT_EQ(GbkToUtf8(graded.feedback), c.feedback);
  }
}

TEST_F(WindowsGraderTest, MissingFeedbackFileKeepsSubjects) {
  Graded g = Grade("[msg]\npath=absent.ini\n[todo]\nitem=if_exist\n[if_exist]\nnum=1\nitem_1=" + files_ + "/x\n");
  EXPECT_EQ(g.feedback, files_ + "/x<br>");
}

// Counts far beyond the keys present: indices without keys are graded once per run, so the
// grader finishes, the points add up exactly, and the repeated fragment does not grow without end.
TEST_F(WindowsGraderTest, HugeCountsOverAbsentKeys) {
  Graded g = Grade("[todo]\nitem=if_exist\n[if_exist]\nnum=2000000000\nitem_3=" + files_ + "/none\n"
                   "[score]\nif_exist_item_7=5\n");
  EXPECT_EQ(g.score, 2000000000 - 1 - 1 + 5);
  EXPECT_EQ(g.feedback, files_ + "/none不存在<br>");

  // The sum is wider than the score: it does not wrap around into a negative number.
  g = Grade("[todo]\nitem=if_exist,move\n[if_exist]\nnum=2000000000\n[score]\nmove=2000000000\n");
  EXPECT_EQ(g.score, 2147483647);

  g = Grade("[todo]\nitem=move,shortcut,delete,content\n[move]\nnum=2000000000\n[shortcut]\nnum=2000000000\n"
            "[delete]\nnum=2000000000\n[content]\nnum=2000000000\n");
  EXPECT_EQ(g.score, 0);
  EXPECT_LE(g.feedback.size(), 2u << 20);
  EXPECT_EQ(g.feedback.substr(0, 50), std::string("没有检测到移动操作<br>没有检测到移动操作<br>").substr(0, 50));
}

// A FIFO where the criteria expect a file, a link, a trash record or a ".hidden" list: nothing waits
// for a writer that never comes. Each grading runs in a child, which reports 0 for a graded task
// (with the expected score) and 3 for an automation error (a document that cannot be opened).
TEST_F(WindowsGraderTest, FifosWhereFilesShouldBe) {
  fs::create_directories(files_);
  const std::string trash = home_.data() + "/Trash";
  fs::create_directories(trash + "/info");
  fs::create_directories(trash + "/files");
  Make(trash + "/files/gone.txt");
  Make(files_ + "/plain.txt");
  for (std::string fifo : {files_ + "/pipe.txt", files_ + "/pipe.docx", files_ + "/pipe.doc", files_ + "/pipe.lnk",
                           files_ + "/.hidden", trash + "/info/gone.txt.trashinfo"})
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  struct Case {
    std::string criteria;
    int outcome;
    int score;
  } cases[] = {
      {"[todo]\nitem=content\n[content]\nnum=1\nfn1=" + files_ + "/pipe.txt\ncontent1=x\n", 0, 0},
      {"[todo]\nitem=content\n[content]\nnum=1\nfn1=" + files_ + "/pipe.docx\ncontent1=x\n", 3, 0},
      {"[todo]\nitem=content\n[content]\nnum=1\nfn1=" + files_ + "/pipe.doc\ncontent1=x\n", 3, 0},
      {"[todo]\nitem=shortcut\n[shortcut]\nnum=1\nshortcut_1=" + files_ + "/pipe.lnk\ntarget_1=C:\\a.txt\n", 0, 0},
      {"[todo]\nitem=attr\n[attr]\nitems=hide\nhide=" + files_ + "/plain.txt\n[score]\nattr_hide=2\n", 0, 0},
      {"[todo]\nitem=delete\n[delete]\nnum=1\nitem_1=gone.txt\n", 0, 1},
  };
  for (const Case& c : cases) {
    std::optional<int> outcome = EndsByItself([&] {
      try {
        Graded g = Grade(c.criteria);
        return g.status == 0 && g.score == c.score ? 0 : 1;
      } catch (const AutomationError&) {
        return 3;
      }
    });
    EXPECT_EQ(outcome, std::optional<int>(c.outcome)) << c.criteria;
  }
  // The criteria file itself a FIFO: it reads as empty, and the task is graded with nothing to do.
  fs::remove(criteria_);
  fs::create_directories(fs::path(criteria_).parent_path());
  ASSERT_EQ(mkfifo(criteria_.c_str(), 0600), 0);
  std::optional<int> outcome = EndsByItself([&] {
    GradeResult result;
    result.full_mark = 5;
    result.score = 77;
    int status = GradeWindowsTask(criteria_, result, web_root_);
    return status == 0 && result.full_mark == INI_ABSENT && result.score == 0 && result.feedback.empty() ? 0 : 1;
  });
  EXPECT_EQ(outcome, std::optional<int>(0));
}

}  // namespace
