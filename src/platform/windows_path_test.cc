/*
 * Checks MapWindowsPath and DriveFolder against a global.ini written into a temporary folder named
 * by QUIZHOST_INSTALL_DIR, with the environment variables they read set through ScopedEnv.
 */
#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(WindowsPath, MapsSeparatorsAndDrives) {
  TempDir install;
  ScopedEnv env("QUIZHOST_INSTALL_DIR", install.path());
  // This fixes the default: drive c has no setting and lands under /home/u/.local/share/quizhost.
  // Drive d is set to "/mnt/exam/", and its trailing "/" is trimmed before "/q/1.doc" is appended.
  ScopedEnv data("XDG_DATA_HOME", "/home/u/.local/share");
  WriteFile(install / "conf/global.ini", "[drives]\nd=/mnt/exam/\n");
  struct Case {
    const char* in;
    std::string expected;
  } cases[] = {
      {"C:\\WORK\\a.txt", "/home/u/.local/share/quizhost/drive_c/WORK/a.txt"},
      {"c:/WORK", "/home/u/.local/share/quizhost/drive_c/WORK"},
      {"D:\\q\\1.doc", "/mnt/exam/q/1.doc"},
      {"C:", "/home/u/.local/share/quizhost/drive_c"},
      {"score\\word\\7.ini", "score/word/7.ini"},
      {"/home/u/Desktop/a b.txt", "/home/u/Desktop/a b.txt"},
      {"\x81\x5C\\x", "\x81\x5C/x"},  // a GBK trail byte 0x5C is not a separator
  };
  // For example, "c:/WORK" gives the drive folder of c followed by "/WORK", and "score\word\7.ini"
  // has no drive, so only its separators change.
  for (const Case& c : cases) EXPECT_EQ(MapWindowsPath(c.in), c.expected) << c.in;
}

// "~", "$HOME" and "${HOME}" lead to the home folder only as a whole first component.
TEST(WindowsPath, DriveSettingExpandsHome) {
  TempDir install;
  ScopedEnv env("QUIZHOST_INSTALL_DIR", install.path());
  ScopedEnv home("HOME", "/home/cand");
  struct Case {
    const char* setting;
    std::string expected;
  } cases[] = {
      {"~/Cdrive", "/home/cand/Cdrive"},
      {"~", "/home/cand"},
      {"$HOME/exam/c/", "/home/cand/exam/c"},
      {"${HOME}\\c", "/home/cand/c"},
      {"~other/c", "~other/c"},
      {"$HOMEX/c", "$HOMEX/c"},
      {"/srv/~/c", "/srv/~/c"},
  };
  for (const Case& c : cases) {
    // The file is rewritten for each case, and DriveFolder opens a new IniFile on every call, so
    // each case reads its own setting.
    WriteFile(install / "conf/global.ini", std::string("[drives]\nc=") + c.setting + "\n");
    // The uppercase 'C' is lowered to the key "c".
    EXPECT_EQ(DriveFolder('C'), c.expected) << c.setting;
    // The result gains "/WORK" after the trailing "/" has been trimmed, so "$HOME/exam/c/" maps to
    // "/home/cand/exam/c/WORK".
    EXPECT_EQ(MapWindowsPath("C:\\WORK"), c.expected + "/WORK") << c.setting;
  }
}

}  // namespace
