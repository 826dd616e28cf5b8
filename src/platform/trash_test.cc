/*
 * Tests the trash lookup inside a private home: TestingHome points HOME and XDG_DATA_HOME at a
 * fresh temporary folder for each test, so HomeTrash() is where HomeTrashFolder resolves and
 * starts empty. Some tests trash real files with trash-put; others write files/ and info/ entries
 * by hand to control each record's contents. Volume rules are tried on a plain folder below the
 * private home, through VolumeTrashFolders directly, and ParseMountPoints on a literal table.
 */
#include "platform/trash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "platform/code_page.h"
#include "platform/process.h"
#include "testing_home.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::UnorderedElementsAre;

namespace {

class TrashTest : public ::testing::Test {
 protected:
  // Moves `name` (created inside `folder` below the private home) to the trash with trash-cli.
  void TrashFile(const std::string& folder, const std::string& name, bool is_folder = false) {
    std::string dir = home_.path() + "/" + folder;
    fs::create_directories(dir);
    std::string path = dir + "/" + name;
    if (is_folder) fs::create_directory(path);
    else std::ofstream(path) << "content";
    // Waits up to 30000 ms; requiring exit status 0 and the source to be gone shows the item
    // really moved into the trash.
    ASSERT_EQ(RunProcess({"trash-put", path}, "", 30000), 0) << path;
    ASSERT_FALSE(fs::exists(path));
  }
  std::string HomeTrash() const { return home_.data() + "/Trash"; }
  // IsInRecycleBin also scans every mounted volume's trash outside the private home, so the
  // process id keeps this name from matching a real item by chance.
  std::string Absent() const { return "never-trashed-" + std::to_string(getpid()) + ".txt"; }

  TestingHome home_;
};

TEST_F(TrashTest, FindsItemsThatTrashCliPutThere) {
  const std::string chinese_utf8 = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
  TrashFile("work", "report.txt");
  TrashFile("work", chinese_utf8);
  // A hidden name, characters the record percent-encodes, and a folder all have to come back under
  // their original names.
  TrashFile("work", ".hidden.txt");
  TrashFile("work", "50% off #1.txt");
  TrashFile("work", "folder", /*is_folder=*/true);

  // Found only because TestingHome redirected the data folder.
  EXPECT_THAT(TrashFolders(), Contains(HomeTrash()));
  for (const std::string& name : {std::string("report.txt"), Utf8ToGbk(chinese_utf8), std::string(".hidden.txt"),
                                  std::string("50% off #1.txt"), std::string("folder")}) {
    EXPECT_TRUE(IsInRecycleBin(name)) << name;
  }
  // The UTF-8 bytes of a non-ASCII name differ from its GBK form, so they do not match.
  EXPECT_FALSE(IsInRecycleBin(chinese_utf8));  // names are compared in GBK
  // Neither a prefix nor a case-insensitive match counts.
  EXPECT_FALSE(IsInRecycleBin("report"));
  EXPECT_FALSE(IsInRecycleBin("REPORT.TXT"));
  EXPECT_FALSE(IsInRecycleBin(Absent()));
  // Display names fall back to non-empty entry names, so an empty name never matches.
  EXPECT_FALSE(IsInRecycleBin(""));
}

TEST_F(TrashTest, DisplayNameIsTheOriginalNameNotTheTrashEntry) {
  TrashFile("one", "same.txt");
  TrashFile("two", "same.txt");  // stored under another entry name
  // Both original names are listed, duplicates kept.
  EXPECT_THAT(TrashItemNames(HomeTrash()), UnorderedElementsAre("same.txt", "same.txt"));
  EXPECT_TRUE(IsInRecycleBin("same.txt"));
}

TEST_F(TrashTest, EntryWithoutInfoFileShowsItsOwnName) {
  fs::create_directories(HomeTrash() + "/files");
  fs::create_directories(HomeTrash() + "/info");
  std::ofstream(HomeTrash() + "/files/orphan.txt") << "x";
  std::ofstream(HomeTrash() + "/files/renamed.txt") << "x";
  std::ofstream(HomeTrash() + "/info/renamed.txt.trashinfo")
      << "[Trash Info]\nPath=/somewhere/original%20name.txt\nDeletionDate=2024-01-01T00:00:00\n";
  EXPECT_THAT(TrashItemNames(HomeTrash()), UnorderedElementsAre("orphan.txt", "original name.txt"));
}

// Items a new attempt set aside are an earlier attempt's work: the grader does not count them, while
// items trashed during the attempt (and records with the key outside their group) still count.
TEST_F(TrashTest, ItemsSetAsideByANewAttemptAreNotCounted) {
  // The cases cover a plain record, the key after Path, the key before Path with CRLF endings, the
  // key under another group, and two Path lines where the first wins.
  struct Case {
    const char* entry;
    const char* record;
    bool counted;
  } cases[] = {
      {"kept.txt", "[Trash Info]\nPath=/c/kept.txt\nDeletionDate=2024-01-01T00:00:00\n", true},
      {"aside.txt", "[Trash Info]\nPath=/c/aside.txt\nDeletionDate=2024-01-01T00:00:00\nX-Quizhost-SetAside=true\n",
       false},
      {"aside-first.txt", "[Trash Info]\nX-Quizhost-SetAside=true\r\nPath=/c/aside-first.txt\r\n", false},
      {"other-group.txt", "[Trash Info]\nPath=/c/other-group.txt\n[Other]\nX-Quizhost-SetAside=true\n", true},
      {"first-path.txt", "[Trash Info]\nPath=/c/first-path.txt\nPath=/c/second-path.txt\n", true},
  };
  fs::create_directories(HomeTrash() + "/files");
  fs::create_directories(HomeTrash() + "/info");
  for (const Case& c : cases) {
    std::ofstream(HomeTrash() + "/files/" + c.entry) << "x";
    std::ofstream(HomeTrash() + "/info/" + c.entry + ".trashinfo") << c.record;
  }
  // Each entry's name equals its recorded Path's last component, so the entry name is the display
  // name here.
  for (const Case& c : cases) EXPECT_EQ(IsInRecycleBin(c.entry), c.counted) << c.entry;
  EXPECT_FALSE(IsInRecycleBin("second-path.txt"));
  EXPECT_THAT(TrashItemNames(HomeTrash()), UnorderedElementsAre("kept.txt", "other-group.txt", "first-path.txt"));
  EXPECT_EQ(HomeTrashFolder(), HomeTrash());
}

TEST_F(TrashTest, VolumeTrashFoldersFollowTheTrashRules) {
  std::string top = home_.path() + "/volume";
  std::string uid = std::to_string(getuid());
  fs::create_directories(top + "/.Trash-" + uid + "/files");
  fs::create_directories(top + "/.Trash-" + uid + "/info");
  std::ofstream(top + "/.Trash-" + uid + "/files/x.txt") << "x";
  // A relative Path still yields its last component, "x.txt".
  std::ofstream(top + "/.Trash-" + uid + "/info/x.txt.trashinfo") << "[Trash Info]\nPath=sub/dir/x.txt\n";
  // .Trash without the sticky bit is not used.
  fs::create_directories(top + "/.Trash/" + uid);
  // Mode 0777 lacks the sticky bit, so .Trash/$uid is skipped; 01777 sets it.
  chmod((top + "/.Trash").c_str(), 0777);
  EXPECT_THAT(VolumeTrashFolders(top), UnorderedElementsAre(top + "/.Trash-" + uid));
  chmod((top + "/.Trash").c_str(), 01777);
  EXPECT_THAT(VolumeTrashFolders(top), UnorderedElementsAre(top + "/.Trash/" + uid, top + "/.Trash-" + uid));
  // Nor is a .Trash that is a symbolic link.
  std::string linked = home_.path() + "/linked";
  fs::create_directories(linked);
  // The link points at a valid sticky .Trash, yet lstat rejects it, and this folder has no
  // .Trash-$uid, so nothing is found.
  fs::create_directory_symlink(top + "/.Trash", linked + "/.Trash");
  EXPECT_TRUE(VolumeTrashFolders(linked).empty());

  EXPECT_THAT(TrashItemNames(top + "/.Trash-" + uid), UnorderedElementsAre("x.txt"));
}

TEST(MountPointsTest, DecodesTheMountsTable) {
  // The "broken" line has no space and is skipped.
  EXPECT_THAT(ParseMountPoints("/dev/vda / ext4 rw 0 0\n"
                               "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                               "/dev/sdb1 /media/u/My\\040Disk vfat rw 0 0\n"
                               "broken\n"),
              ::testing::ElementsAre("/", "/run/user/1000", "/media/u/My Disk"));
}

}  // namespace
