// Opening working files from the installed shell under Xvfb: what the candidate sees when the
// opener fails, and the drive bookmarks the shell keeps in the file manager's side bar.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/fixed_texts.h"
#include "shell/shell_test_support.h"

namespace {

using namespace shelltest;

// An opener that behaves as `body` says (a shell script; "$1" is the file).
std::string Opener(const Installation& install, const std::string& name, const std::string& body) {
  fs::path script = install.dir() / ".." / (name + ".sh");
  std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

// One shell run: for each kind of failing opener, and for a working file that is not there, the
// "open file" link shows its message naming the file in a box, the shell keeps running; an opener
// that shows a window titled with the file's name shows none.
// The drive C: is bookmarked while the shell runs; the user's bookmarks (one not UTF-8) survive it.
TEST(ShellOpener, FailuresShowAMessageAndDrivesAreBookmarked) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Installation install;
  ASSERT_TRUE(install.ok());
  install.Set("platform", "opener_timeout", "3");
  const fs::path bookmarks = install.home() / ".config/gtk-3.0/bookmarks";
  const std::string user_lines = "file:///srv/music Music\nfile:///srv/%C5%CC \xC5\xCC\n";
  fs::create_directories(bookmarks.parent_path());
  std::ofstream(bookmarks) << user_lines;
  install.Export(display);

  ShellProcess shell(install);
  ASSERT_TRUE(WaitUntil([&] { return install.CountInLog("GET /exam/index/height/700 ") > 0 || !shell.Running(); },
                        90000, 200));
  ASSERT_TRUE(shell.Running());
  ASSERT_TRUE(WaitUntil([] { return !FindMainWindow().empty(); }, 10000));
  const fs::path drive = install.home() / "C盘";
  EXPECT_TRUE(fs::is_directory(drive / "考生文件夹")) << "candidate folder in the visible drive folder";
  EXPECT_EQ(ReadFile(bookmarks), user_lines + "file://" + install.home().string() + "/C%E7%9B%98 C:\n");

  const std::string name = "1.docx";
  const std::string title = FixedTextUtf8(TextId::kMainWindowTitle);
  struct Case {
    const char* what;
    std::string opener;
    TextId message;  // kMainWindowTitle: no message
  } cases[] = {
      {"no editor installed", (install.dir() / "no-such-editor").string(), TextId::kOpenFileNoProgram},
      {"no program for the file (xdg-open's status 3)", Opener(install, "none", "exit 3"), TextId::kOpenFileNoProgram},
      {"the editor refuses the file", Opener(install, "refuses", "echo refused >&2; exit 1"), TextId::kOpenFileFailed},
      {"the editor exits at once", Opener(install, "quits", "exit 0"), TextId::kOpenFileNoWindow},
      {"the editor asks first", Opener(install, "asks", "exec xmessage -title 'Document in Use' \"$1\""),
       TextId::kOpenFileEditorAsks},
      {"the editor shows the file", Opener(install, "shows", "exec xmessage -title \"$(basename \"$1\") - Editor\" \"$1\""),
       TextId::kMainWindowTitle},
      // Last: the working file is gone (and stays gone).
      {"the working file is missing", Opener(install, "missing", "exit 0"), TextId::kOpenFileMissing},
  };
  std::string window = FindMainWindow();
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
  ASSERT_TRUE(Xdotool({"key", "--window", window, "--clearmodifiers", "Tab"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(install.boxes());
    install.Set("platform", "opener", c.opener);
    if (c.message == TextId::kOpenFileMissing) {
      ASSERT_TRUE(fs::remove(install.dir() / "web/nginx/webroot/operation/1001/word" / name));
    }
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(Xdotool({"key", "--window", window, "--clearmodifiers", "Return"}));
    if (c.message == TextId::kMainWindowTitle) {
      EXPECT_TRUE(WaitUntil([&] { return !Capture({"xdotool", "search", "--name", name + " - Editor"}).empty(); },
                            20000));
      // Longer than the time limit: no box comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(5000));
      EXPECT_EQ(ReadFile(install.boxes()), "");
    } else {
      ASSERT_TRUE(WaitUntil([&] { return !ReadFile(install.boxes()).empty(); }, 30000)) << "no message";
      EXPECT_EQ(ReadFile(install.boxes()), title + "\t" + FixedTextUtf8(c.message) + name + "\n");
    }
    EXPECT_TRUE(shell.Running());
  }
  shell.Stop();
  EXPECT_EQ(ReadFile(bookmarks), user_lines) << "only the shell's own bookmark is taken away";
  install.KillLeftovers();
}

// A read-only bookmarks file and a drive folder that cannot be made leave the shell running and the
// file as it was.
TEST(ShellOpener, ReadOnlyBookmarksAndUnmakeableDrive) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Installation install;
  ASSERT_TRUE(install.ok());
  std::ofstream(install.home() / "C盘") << "a file where the drive folder should be";
  const fs::path bookmarks = install.home() / ".config/gtk-3.0/bookmarks";
  fs::create_directories(bookmarks.parent_path());
  std::ofstream(bookmarks) << "file:///srv/music Music\n";
  chmod(bookmarks.c_str(), 0444);
  install.Export(display);

  ShellProcess shell(install);
  ASSERT_TRUE(WaitUntil([&] { return install.CountInLog("GET /exam/index/height/700 ") > 0 || !shell.Running(); },
                        90000, 200));
  EXPECT_TRUE(shell.Running());
  EXPECT_EQ(ReadFile(install.home() / "C盘"), "a file where the drive folder should be");
  EXPECT_EQ(ReadFile(bookmarks), "file:///srv/music Music\n");
  shell.Stop();
  EXPECT_EQ(ReadFile(bookmarks), "file:///srv/music Music\n");
  install.KillLeftovers();
}

}  // namespace
