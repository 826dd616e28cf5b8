/*
 * Checks that MapWindowsPath turns backslashes into slashes, puts drive C under the XDG data
 * directory's quizhost/drive_c, maps other drives through the install directory's conf/global.ini,
 * and leaves relative and POSIX paths as they are.
 */
#include "common/windows_path.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(WindowsPath, MapsSeparatorsAndDrives) {
  TempDir install;
  ScopedEnv env("QUIZHOST_INSTALL_DIR", install.path());
  ScopedEnv data("XDG_DATA_HOME", "/home/u/.local/share");
  // The d= entry sends "D:\q\1.doc" to "/mnt/exam/q/1.doc".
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
  for (const Case& c : cases) EXPECT_EQ(MapWindowsPath(c.in), c.expected) << c.in;
}

}  // namespace
