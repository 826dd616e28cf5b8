#include "shell/drive_bookmarks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/ini_store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kDrives = {"file:///home/u/C%E7%9B%98 C:", "file:///srv/d D:"};

// Whatever the file held before, adding the drives and removing them again leaves the other lines
// byte for byte, and only the lines this run added are taken away.
TEST(DriveBookmarks, AddAndRemoveKeepOtherLines) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file (and no folder)
    std::vector<std::string> added;
    std::string during;
    std::string after;
  } cases[] = {
      {"missing file", std::nullopt, kDrives, "file:///home/u/C%E7%9B%98 C:\nfile:///srv/d D:\n", ""},
      {"other bookmarks, one not UTF-8, no final newline",
       "file:///home/u/Music\nfile:///home/u/%C5%CC \xC5\xCC\nsftp://host/x Host", kDrives,
       "file:///home/u/Music\nfile:///home/u/%C5%CC \xC5\xCC\nsftp://host/x Host\n"
       "file:///home/u/C%E7%9B%98 C:\nfile:///srv/d D:\n",
       "file:///home/u/Music\nfile:///home/u/%C5%CC \xC5\xCC\nsftp://host/x Host\n"},
      {"the user's own line for a drive stays", "\nfile:///srv/d D:\n", {kDrives[0]},
       "\nfile:///srv/d D:\nfile:///home/u/C%E7%9B%98 C:\n", "\nfile:///srv/d D:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string file = dir / "config/gtk-3.0/bookmarks";
    if (c.before) {
      WriteFile(file, *c.before);
      chmod(file.c_str(), 0600);
    }
    std::vector<std::string> added = AddBookmarks(file, kDrives);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(ReadFile(file), c.during);
    RemoveBookmarks(file, added);
    EXPECT_EQ(ReadFile(file), c.after);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.before ? 0600u : 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()), 1)
        << "temporary file left behind";
  }
}

// Bookmarks the user adds or removes while the shell runs are respected at the end.
TEST(DriveBookmarks, ChangesMadeMeanwhileAreKept) {
  TempDir dir;
  std::string file = dir / "bookmarks";
  WriteFile(file, "file:///a A\n");
  std::vector<std::string> added = AddBookmarks(file, kDrives);
  ASSERT_EQ(added, kDrives);
  WriteFile(file, "file:///srv/d D:\nfile:///b B\nfile:///a A\n");
  RemoveBookmarks(file, added);
  EXPECT_EQ(ReadFile(file), "file:///b B\nfile:///a A\n");
}

// A read-only bookmarks file is not touched, and nothing is removed from it at the end.
TEST(DriveBookmarks, ReadOnlyFileIsLeftAlone) {
  TempDir dir;
  std::string file = dir / "bookmarks";
  WriteFile(file, "file:///a A\n");
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(AddBookmarks(file, kDrives).empty());
  EXPECT_EQ(ReadFile(file), "file:///a A\n");
  RemoveBookmarks(file, {"file:///a A"});  // not ours to remove, and the file is read-only anyway
  EXPECT_EQ(ReadFile(file), "file:///a A\n");
}

// One line per drive set in [drives] and for the candidate folder's drive, the folder as it is
// spelt on disk (UTF-8) and percent-encoded; a drive whose folder is missing gets none.
TEST(DriveBookmarks, LinesForConfiguredDrives) {
  TempDir dir;
  ScopedEnv install("QUIZHOST_INSTALL_DIR", dir / "install");
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  fs::create_directories(dir / "home/C盘");
  fs::create_directories(dir / "data/quizhost/drive_e");
  WriteFile(dir / "install/conf/global.ini",
            "[drives]\nC=~/C\xC5\xCC\nd=" + dir / "missing" + "\n[personal_exam]\npath=E:\\exam\n");
  IniFile config;
  EXPECT_EQ(DriveBookmarkLines(config),
            (std::vector<std::string>{"file://" + dir / "home/C%E7%9B%98 C:",
                                      "file://" + dir / "data/quizhost/drive_e E:"}));
}

TEST(DriveBookmarks, FileFollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(GtkBookmarksFile(), "/cfg/gtk-3.0/bookmarks");
  }
  ScopedEnv config("XDG_CONFIG_HOME", "");
  EXPECT_EQ(GtkBookmarksFile(), "/home/u/.config/gtk-3.0/bookmarks");
}

}  // namespace
