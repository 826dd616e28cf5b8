/*
 * Tests InstallArchive and RecoverInterruptedUpdate on a real installation folder under the system
 * temp directory. Each test compares a Snapshot of that folder with old_tree() or NewTree(), and
 * these must match exactly, so any leftover staging folder, backup folder or journal fails the
 * test. The before_file_operation hook produces the failures. Either it returns an errno at the
 * n-th operation, or a forked child calls _exit there to act as a kill. Each loop raises n until
 * the run gets past its last operation.
 */
#include "archive/update_install.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "archive/test_zip.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;  // relative path -> content ("<dir>" for folders)

// Everything in the installation except the download folder, which holds the archive.
Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    // The download folder and its contents are skipped because they hold the archive, whose
    // removal the tests check separately.
    if (rel == "download") {
      it.disable_recursion_pending();
      continue;
    }
    // The lock file that serialises writers of an INI file is not part of the installation.
    if (rel.ends_with(".ini.lock")) continue;
    // Folders compare by the marker alone and files by their whole content, so permissions are
    // checked apart from the snapshot.
    tree[rel] = it->is_directory() ? "<dir>" : ReadFile(it->path());
  }
  return tree;
}

// An installation at version 1.0 and an update archive 2.0 that replaces, adds and nests files.
class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep separate runs and tests out of each other's folders.
    root_ = fs::temp_directory_path() / ("qh-install-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    install_ = root_ / "install";
    archive_ = (install_ / "download" / "2.0.zip").string();
    Reset();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Rebuilds everything from nothing, so each loop iteration below starts from a clean 1.0
  // installation.
  void Reset() {
    fs::remove_all(root_);
    fs::create_directories(install_ / "download");
    WriteFile(install_ / "conf" / "global.ini", "[version]\nversion=1.0\n");
    WriteFile(install_ / "app.txt", "app 1.0");
    WriteFile(install_ / "bin" / "tool", "tool 1.0");
    WriteFile(install_ / "web" / "nginx" / "webroot" / "index.php", "page 1.0");
    WriteFile(install_ / "keep.txt", "not in the archive");
    // The archive replaces three files and adds an empty folder, a file two new folders deep and a
    // top-level file. keep.txt is absent and must survive. Only bin/tool carries Unix permissions.
    ASSERT_TRUE(MakeTestZip(archive_, {{"app.txt", "app 2.0"},
                                       {"bin/tool", "tool 2.0", S_IFREG | 0755},
                                       {"web/nginx/webroot/index.php", "page 2.0"},
                                       {"web/nginx/webroot/new/", ""},
                                       {"lib/deep/new.so", "library 2.0"},
                                       {"update_2.0", "updater 2.0"}}));
  }

  InstallResult Install(FileOperationHook hook = nullptr, ArchiveLimits limits = {}) {
    reports_.clear();
    InstallOptions options;
    options.limits = limits;
    options.before_file_operation = std::move(hook);
    return InstallArchive(archive_, "2.0", install_.string(), options, [this](const UnzipReport& r) {
      reports_.push_back(r);
      return 0;
    });
  }
  Tree NewTree() {
    Tree tree = old_tree();
    // The default RecordVersion rewrites this line, because these options set no record_version
    // callback.
    tree["conf/global.ini"] = "[version]\nversion=2.0\n";
    tree["app.txt"] = "app 2.0";
    tree["bin/tool"] = "tool 2.0";
    tree["web/nginx/webroot/index.php"] = "page 2.0";
    tree["web/nginx/webroot/new"] = "<dir>";
    // Neither lib nor lib/deep existed before, so both must appear as folders of their own.
    tree["lib"] = tree["lib/deep"] = "<dir>";
    tree["lib/deep/new.so"] = "library 2.0";
    tree["update_2.0"] = "updater 2.0";
    return tree;
  }
  Tree old_tree() {
    return {{"conf", "<dir>"}, {"conf/global.ini", "[version]\nversion=1.0\n"},
            {"app.txt", "app 1.0"}, {"bin", "<dir>"}, {"bin/tool", "tool 1.0"},
            {"web", "<dir>"}, {"web/nginx", "<dir>"}, {"web/nginx/webroot", "<dir>"},
            {"web/nginx/webroot/index.php", "page 1.0"}, {"keep.txt", "not in the archive"}};
  }

  fs::path root_, install_;
  std::string archive_;
  std::vector<UnzipReport> reports_;
};

TEST_F(InstallTest, InstallsEverythingAndCleansUp) {
  EXPECT_EQ(Install(), InstallResult::kInstalled);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(Snapshot(install_), NewTree());
  EXPECT_FALSE(fs::exists(archive_));
  // bin/tool carries 0755 in the archive, and the installed file must end up with exactly that.
  EXPECT_EQ(fs::status(install_ / "bin" / "tool").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(RecoverInterruptedUpdate(install_.string()), RecoveryResult::kNothing);
}

// Each hostile archive holds one good entry beside the bad ones: nothing at all is written, and
// every bad name is listed in one report.
TEST_F(InstallTest, HostileArchivesLeaveInstallationUntouched) {
  // Only the size case overrides limits: its 5000-byte entry against max_entry_bytes 4096 must be
  // refused.
  struct Case {
    const char* name;
    std::vector<TestZipEntry> entries;
    // In the duplicate case the later name of each pair is the one listed, so "d\x.txt" and
    // "d/x.txt" count as one file.
    std::vector<std::string> refused;  // names the report must list
    ArchiveLimits limits = {};
  } cases[] = {
      {"leading out", {{"../../outside.txt", "x"}, {"/tmp/qh-abs.txt", "x"}, {"C:\\x.txt", "x"}},
       {"../../outside.txt", "/tmp/qh-abs.txt", "C:\\x.txt"}},
      {"links and special files",
       {{"link", "/etc/passwd", S_IFLNK | 0777}, {"pipe", "", S_IFIFO | 0644}}, {"link", "pipe"}},
      {"duplicate names", {{"dup.txt", "one"}, {"./dup.txt", "two"}, {"d\\x.txt", "1"}, {"d/x.txt", "2"}},
       {"./dup.txt", "d/x.txt"}},
      {"file replacing an installed folder", {{"bin", "a file now"}}, {"bin"}},
      {"folder through an installed file", {{"keep.txt/inner.txt", "x"}}, {"keep.txt/inner.txt"}},
      {"file used as folder in the archive", {{"f", "file"}, {"f/g", "below a file"}}, {"f"}},
      {"very long names", {{std::string(300, 'n'), "x"}, {std::string(600, 'a') + "/" + std::string(600, 'b'), "x"}},
       {std::string(300, 'n'), std::string(600, 'a')}},
      {"reserved and control names", {{".update-journal", "x"}, {"bad\nname", "x"}},
       {".update-journal", "bad\nname"}},
      {"declared size over the cap", {{"big.bin", std::string(5000, 'z')}}, {"big.bin"},
       [] { ArchiveLimits l; l.max_entry_bytes = 4096; return l; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::vector<TestZipEntry> entries = c.entries;
    // A valid app.txt goes first, so a refusal never comes from an archive with nothing good in
    // it, and the report must not name it.
    entries.insert(entries.begin(), {"app.txt", "app 2.0"});
    ASSERT_TRUE(MakeTestZip(archive_, entries));
    EXPECT_EQ(Install(nullptr, c.limits), InstallResult::kRefused);
    // The check refuses before the staging folder is made, so the tree must equal the 1.0 tree
    // exactly.
    EXPECT_EQ(Snapshot(install_), old_tree());
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].error_code, kUnzipRefused);
    for (const std::string& name : c.refused)
      EXPECT_NE(reports_[0].message.find(name.substr(0, 200)), std::string::npos) << name.substr(0, 20);
    EXPECT_EQ(reports_[0].message.find("app.txt:"), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "outside.txt"));
    EXPECT_FALSE(fs::exists("/tmp/qh-abs.txt"));
  }
}

// An entry that declares 1000 bytes but unpacks to far more: the bytes written are counted, the
// extraction stops, and the installation stays old.
TEST_F(InstallTest, EntryLargerThanDeclaredIsStopped) {
  ASSERT_TRUE(MakeTestZip(archive_, {{"app.txt", "app 2.0"}, {"bomb.bin", std::string(200000, '\0')}}));
  std::string bytes = ReadFile(archive_);
  // Lower the uncompressed size in the local header (offset 22) and the central directory (24).
  auto patch = [&](std::size_t at) {
    bytes[at] = static_cast<char>(0xE8);  // 1000 = 0x3E8
    bytes[at + 1] = 0x03;
    bytes[at + 2] = bytes[at + 3] = 0;
  };
  // Searching from offset 1 skips app.txt's local header at the start and finds bomb.bin's.
  // Likewise, the second central directory record below is bomb.bin's.
  std::size_t local = bytes.find(std::string("PK\x03\x04", 4), 1);
  std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  central = bytes.find(std::string("PK\x01\x02", 4), central + 1);
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  patch(local + 22);
  patch(central + 24);
  WriteFile(archive_, bytes);
  // A refusal and a failed extraction are both acceptable, as long as a report is made and no file
  // changes.
  EXPECT_NE(Install(), InstallResult::kInstalled);
  EXPECT_FALSE(reports_.empty());
  EXPECT_EQ(Snapshot(install_), old_tree());
}

// A full disk: a small tmpfs where this machine allows mounting one, else injected ENOSPC.
TEST_F(InstallTest, FullDiskLeavesInstallationUntouched) {
  // Injected at every file operation of the run in turn.
  for (int fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    Reset();
    int count = 0;
    // count numbers every hooked operation. The fail_at-th one returns ENOSPC, which Step turns
    // into errno and a false result.
    InstallResult result = Install([&] { return ++count == fail_at ? ENOSPC : 0; });
    // Fewer operations than fail_at means nothing was injected, so every step has been tried and
    // the loop ends.
    if (count < fail_at) {
      EXPECT_EQ(result, InstallResult::kInstalled);
      EXPECT_EQ(Snapshot(install_), NewTree());
      break;
    }
    // A failure after the version is recorded leaves a finished installation with leftovers only.
    if (result == InstallResult::kInstalled) {
      EXPECT_NE(RecoverInterruptedUpdate(install_.string()), RecoveryResult::kFailed);
      EXPECT_EQ(Snapshot(install_), NewTree());
    } else {
      EXPECT_EQ(Snapshot(install_), old_tree());
      EXPECT_FALSE(reports_.empty());
    }
  }

  fs::path disk = root_ / "disk";
  fs::create_directories(disk);
  // Mounting needs privileges the run may lack. By this point the injected loop has already run.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here; the injected case above stands for it";
  install_ = disk / "install";
  archive_ = (root_ / "big.zip").string();
  fs::create_directories(install_ / "download");
  WriteFile(install_ / "conf" / "global.ini", "[version]\nversion=1.0\n");
  WriteFile(install_ / "app.txt", "app 1.0");
  Tree before = Snapshot(install_);
  // The 1.5 MB entry cannot fit the 1 MB tmpfs, so the free-space check refuses the archive before
  // anything is written, with a single report.
  std::string noise(1500000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  ASSERT_TRUE(MakeTestZip(archive_, {{"app.txt", "app 2.0"}, {"big.bin", noise}}));
  InstallResult result = Install();
  // The snapshot is taken while the tmpfs is mounted, since unmounting drops its contents. umount
  // comes before the ASSERT, so an early return cannot skip it.
  Tree after = Snapshot(install_);
  umount(disk.c_str());
  EXPECT_EQ(result, InstallResult::kRefused);
  EXPECT_EQ(after, before);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].message.find("free disk space"), std::string::npos);
}

// The updater killed after the N-th file operation, for every N: after the next start the
// installation is wholly old or wholly new, never a mixture.
TEST_F(InstallTest, KilledAtAnyStepIsWhollyOldOrNewAfterNextStart) {
  int old_count = 0, new_count = 0;
  for (int kill_at = 1;; ++kill_at) {
    SCOPED_TRACE(kill_at);
    Reset();
    // The install runs in a child so that _exit at the kill_at-th operation ends it with no
    // destructors or clean-up.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int count = 0;
      InstallOptions options;
      options.before_file_operation = [&] {
        if (++count == kill_at) _exit(99);  // no clean-up of any kind, like a kill
        return 0;
      };
      InstallArchive(archive_, "2.0", install_.string(), options, nullptr);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Without injected failures the journal is only ever written forward, so recovery either
    // removes leftovers or completes the swap.
    RecoveryResult recovery = RecoverInterruptedUpdate(install_.string());
    EXPECT_NE(recovery, RecoveryResult::kFailed);
    Tree tree = Snapshot(install_);
    if (tree == old_tree()) {
      ++old_count;
      // Only Finish deletes the archive, so an installation that came back old must still have it.
      EXPECT_TRUE(fs::exists(archive_));
    } else {
      EXPECT_EQ(tree, NewTree());
      EXPECT_FALSE(fs::exists(archive_));
      ++new_count;
    }
    // Exit status 0 means InstallArchive returned before the hook reached kill_at.
    if (WEXITSTATUS(status) == 0) break;  // the run got past its last operation
  }
  // More than three outcomes each way shows that kills landed both before and after the journal
  // was written.
  EXPECT_GT(old_count, 3);
  EXPECT_GT(new_count, 3);
}

TEST_F(InstallTest, DamagedJournalIsLeftAlone) {
  // The path leads out of the installation, so ReadJournal rejects the line and nothing in the
  // journal is carried out.
  WriteFile(install_ / kJournalFile, "quizhost update journal 1\nforward\nr ../../etc/passwd\nend\n");
  EXPECT_EQ(RecoverInterruptedUpdate(install_.string()), RecoveryResult::kFailed);
  EXPECT_TRUE(fs::exists(install_ / kJournalFile));
  Tree tree = Snapshot(install_);
  tree.erase(kJournalFile);
  EXPECT_EQ(tree, old_tree());
}

}  // namespace
