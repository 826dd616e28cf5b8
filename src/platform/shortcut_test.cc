#include "platform/shortcut.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/text.h"
#include "platform/code_page.h"
#include "testing_home.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kLnkFixtures = std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/lnk/";

// Replaces the file rather than truncating it: ext4 flushes a truncated file to disk, which makes
// loops over many versions of one file slow.
void Write(const std::string& path, const std::string& bytes) {
  fs::remove(path);
  WriteFile(path, bytes);
}

// Targets of links written by Windows, as listed in the fixtures' README. The ANSI strings of the
// XP links were written in code page 1252; read in the system's code page 936 they come back as the
// very bytes Windows wrote.
TEST(ResolveShortcutTest, WindowsLinksResolveToTheirTargets) {
  struct Case {
    const char* file;
    std::string target;
  } cases[] = {
      {"ms_shllink_spec_example.lnk", "C:\\test\\a.txt"},
      {"win10_recent_file_xlsx.lnk", "C:\\Users\\e\\Desktop\\Book2.xlsx"},
      {"win10_recent_folder.lnk", "C:\\Users\\e\\Desktop\\xw report"},
      {"win7_local_base_plus_suffix.lnk", "C:\\Users\\root\\Desktop\\Fatality.rdp"},
      {"winxp_folder_ansi_accents.lnk",
       "C:\\Documents and Settings\\All Users\\Documents\\Mes images\\\xC9" "chantillons d'images"},
      // The share name is a string of its own whose last byte, read as GBK, starts a character
      // that never ends: it becomes "?", as it does on a Windows machine with code page 936.
      {"winxp_network_share_file.lnk",
       "\\\\ALS-FICHIERS3\\QUALIT?\\Archives\\M\xE9thodologie WAS\\Norme de d\xE9veloppement JAVA.doc"},
      {"unicode_network_path.lnk", "\\\\?\\C\\relay\\" + Utf8ToGbk("\xE8\xAF\xB4\xE6\x98\x8E") + ".txt"},
      // No file-system target that the link records as a path: loaded, empty target.
      {"win10_idlist_only_word.lnk", ""},
      {"win10_envblock_only_notepad.lnk", ""},
      {"win7_idlist_virtual_folder.lnk", ""},
  };
  for (const Case& c : cases) {
    std::string target = "stale";
    EXPECT_TRUE(ResolveShortcut(kLnkFixtures + c.file, &target)) << c.file;
    EXPECT_EQ(target, c.target) << c.file;
  }
}

TEST(ResolveShortcutTest, RelativeOnlyLinkResolvesAgainstItsFolder) {
  TestingHome home;
  // Six levels below the root, so the link's six ".." reach it.
  std::string folder = home.path() + "/a/b/c/d";
  ASSERT_EQ(std::count(folder.begin(), folder.end(), '/'), 6);
  Write(folder + "/calc.lnk", ReadFile(kLnkFixtures + "win7_relative_path_only.lnk"));
  std::string target;
  EXPECT_TRUE(ResolveShortcut(folder + "/calc.lnk", &target));
  EXPECT_EQ(target, "/Windows/System32/calc.exe");
}

TEST(ResolveShortcutTest, DamagedLinksFailWithoutHarm) {
  TestingHome home;
  std::string link = home.path() + "/damaged.lnk";
  std::string target;
  for (const char* file : {"ms_shllink_spec_example.lnk", "win7_local_base_plus_suffix.lnk",
                           "unicode_network_path.lnk", "win10_idlist_only_word.lnk"}) {
    std::string bytes = ReadFile(kLnkFixtures + file);
    ASSERT_FALSE(bytes.empty()) << file;
    // Cut inside the header: not loadable.
    Write(link, bytes.substr(0, 40));
    EXPECT_FALSE(ResolveShortcut(link, &target)) << file;
    EXPECT_EQ(target, "");
    // Every other cut, and bytes flipped all over the file, must neither crash nor hang.
    for (size_t cut = 76; cut < bytes.size(); cut += 7) {
      Write(link, bytes.substr(0, cut));
      ResolveShortcut(link, &target);
      EXPECT_LE(target.size(), kShortcutTargetMax);
    }
    for (size_t at = 76; at < bytes.size(); at += 3) {
      std::string flipped = bytes;
      flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
      Write(link, flipped);
      ResolveShortcut(link, &target);
      EXPECT_LE(target.size(), kShortcutTargetMax);
    }
  }
}

TEST(ResolveShortcutTest, OtherFilesAreNotShortcuts) {
  TestingHome home;
  std::string target = "stale";
  Write(home.path() + "/empty.lnk", "");
  Write(home.path() + "/text.lnk", "just some text\n");
  Write(home.path() + "/other-group.desktop", "[Other]\nType=Link\n");
  fs::create_directories(home.path() + "/folder.lnk");
  for (const char* name : {"empty.lnk", "text.lnk", "other-group.desktop", "folder.lnk", "missing.lnk"}) {
    EXPECT_FALSE(ResolveShortcut(home.path() + "/" + name, &target)) << name;
    EXPECT_EQ(target, "") << name;
  }
}

TEST(ResolveShortcutTest, DesktopEntriesResolveToTheirFileOrProgram) {
  TestingHome home;
  const std::string utf8_name = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
  struct Case {
    const char* what;
    std::string entry;
    std::string target;
  } cases[] = {
      {"file link", "[Desktop Entry]\nType=Link\nName=a\nURL=file:///srv/a%20b/c.txt\n", "/srv/a b/c.txt"},
      {"localhost", "# made by hand\n[Desktop Entry]\nURL=file://localhost/srv/x.txt\nType=Link\n", "/srv/x.txt"},
      {"utf-8 name", "[Desktop Entry]\nType=Link\nURL=file:///srv/" + utf8_name + "\n", "/srv/" + Utf8ToGbk(utf8_name)},
      {"web link", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n", ""},
      {"program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/gedit %U\n", "/usr/bin/gedit"},
      {"quoted program", "[Desktop Entry]\nType=Application\nExec=\"/opt/My App/run\" --x\n", "/opt/My App/run"},
      {"program not on PATH", "[Desktop Entry]\nType=Application\nExec=no-such-program-here %f\n",
       "no-such-program-here"},
      {"directory entry", "[Desktop Entry]\nType=Directory\n", ""},
      {"later group ignored", "[Desktop Entry]\nType=Link\nURL=file:///a\n[Desktop Action x]\nURL=file:///b\n", "/a"},
  };
  for (const Case& c : cases) {
    std::string link = home.path() + "/entry.desktop";
    Write(link, c.entry);
    std::string target = "stale";
    EXPECT_TRUE(ResolveShortcut(link, &target)) << c.what;
    EXPECT_EQ(target, c.target) << c.what;
  }
}

TEST(ResolveShortcutTest, SymbolicLinksResolveToAbsoluteTargets) {
  TestingHome home;
  const std::string utf8_name = "\xE6\x8A\xA5\xE5\x91\x8A.txt";
  std::string desk = home.path() + "/Desktop";
  fs::create_directories(desk);
  fs::create_symlink("/srv/data/a.txt", desk + "/absolute");
  fs::create_symlink("../docs/./" + utf8_name, desk + "/relative");
  fs::create_symlink(std::string(300, 'x'), desk + "/long");
  struct Case {
    const char* link;
    std::string target;
  } cases[] = {
      {"absolute", "/srv/data/a.txt"},
      {"relative", home.path() + "/docs/" + Utf8ToGbk(utf8_name)},  // the target need not exist
      {"long", std::string(GbkTruncate(desk + "/" + std::string(300, 'x'), kShortcutTargetMax))},
  };
  for (const Case& c : cases) {
    std::string target;
    EXPECT_TRUE(ResolveShortcut(desk + "/" + c.link, &target)) << c.link;
    EXPECT_EQ(target, c.target) << c.link;
  }
}

TEST(NormalizePathTest, RemovesDotsWithoutTheFileSystem) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/../c", "/a/c"}, {"/a//b/./c/", "/a/b/c"}, {"/../../x", "/x"},
      {"a/../../b", "../b"}, {"", "."},               {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

}  // namespace
