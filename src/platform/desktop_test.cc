/*
 * Tests GetDesktopFolder against user-dirs.dirs files written into a TestingHome: the fallback to
 * Desktop below home, the entry forms accepted and ignored, which assignment wins, and that no
 * folder is created.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "testing_home.h"

namespace fs = std::filesystem;

namespace {

class DesktopFolderTest : public ::testing::Test {
 protected:
  // The temporary stream truncates the file and closes at the end of the statement, so each case
  // replaces the one before and is on disk before it is read.
  void WriteUserDirs(const std::string& text) { std::ofstream(temp_.config() + "/user-dirs.dirs") << text; }

  // temp_ is declared before home_ so that it exists when home_ is set from its path.
  TestingHome temp_;
  const std::string home_ = temp_.path();
};

TEST_F(DesktopFolderTest, WithoutUserDirsFileIsDesktopBelowHome) {
  EXPECT_EQ(GetDesktopFolder(), home_ + "/Desktop");
  // A trailing slash on HOME must not produce a doubled separator.
  setenv("HOME", (home_ + "/").c_str(), 1);
  EXPECT_EQ(GetDesktopFolder(), home_ + "/Desktop");
}

TEST_F(DesktopFolderTest, ReadsTheDesktopEntryOfUserDirs) {
  struct Case {
    const char* file;
    std::string expected;  // "~" stands for the home folder
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n", "~/\xE6\xA1\x8C\xE9\x9D\xA2"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"$HOME/Desk top/\"\n", "~/Desk top"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "~"},
      {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "~/a\"b"},
      {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n", "~/second"},
      // Forms xdg-user-dirs does not write are ignored.
      {"XDG_DESKTOP_DIR=\"relative\"\n", "~/Desktop"},
      {"XDG_DESKTOP_DIR=$HOME/unquoted\n", "~/Desktop"},
      {"XDG_DESKTOP_DIR_OLD=\"$HOME/old\"\n", "~/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/x\"\n", "~/Desktop"},
  };
  for (const Case& c : cases) {
    WriteUserDirs(c.file);
    // Expands the leading "~" to home_: "~/Desk top" becomes home_ + "/Desk top".
    std::string expected = c.expected[0] == '~' ? home_ + c.expected.substr(1) : c.expected;
    EXPECT_EQ(GetDesktopFolder(), expected) << c.file;
  }
}

TEST_F(DesktopFolderTest, RelativeConfigHomeFallsBackToDotConfig) {
  setenv("XDG_CONFIG_HOME", "config", 1);
  fs::create_directories(home_ + "/.config");
  std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Work\"\n";
  EXPECT_EQ(GetDesktopFolder(), home_ + "/Work");
}

TEST_F(DesktopFolderTest, FolderIsNotCreated) {
  GetDesktopFolder();
  EXPECT_FALSE(fs::exists(home_ + "/Desktop"));
}

}  // namespace
