/*
 * Runs the update step against a throwaway installation in the temp folder. SetUp builds
 * configuration, a web Runtime cache, a version file and a zip in the download folder, then points
 * QUIZHOST_INSTALL_DIR at that tree. Run passes hooks that collect log lines, unzip reports and
 * busy toggles into fixture fields. Each test changes one thing, calls Run, and checks the end of
 * the log, the installed files and the version recorded in global.ini. Run clears what it
 * collected each time, so SetUp and Run can be repeated within one test, as the table-driven test
 * does.
 */
#include "updater/run_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/fixed_texts.h"
#include "platform/process.h"
#include "archive/test_zip.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The log the run should produce: each line followed by CR LF.
std::string LogOf(std::initializer_list<TextId> lines) {
  std::string log;
  // Each text gets CR LF after it, so two ids give "A\r\nB\r\n". This is compared byte for byte
  // with what append_log collected.
  for (TextId id : lines) log += FixedText(id) + "\r\n";
  return log;
}

// An installation as the shell leaves it before handing over: configuration, a web runtime cache,
// the version file and the downloaded archive.
class RunUpdateTest : public testing::Test {
 public:
  void SetUp() override {
    install_ = fs::temp_directory_path() / ("qh-runupdate-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    // The tree is wiped first because StopsAtTheFailingStep calls SetUp again under the same test
    // name. Each case then starts from the same fresh state rather than from what the previous
    // case left.
    fs::remove_all(install_);
    fs::create_directories(install_ / "conf");
    fs::create_directories(install_ / "download");
    fs::create_directories(install_ / "server" / "nginx" / "www" / "Runtime");
    WriteFile(install_ / "server" / "nginx" / "www" / "Runtime" / "cache.php", "cached");
    WriteFile(install_ / "conf" / "global.ini",
              "[version]\nversion=1.0\n[download]\npath=\n"
              "[webserver]\npath=server\nwebserver=nginx\nwebroot=www\n");
    WriteFile(install_ / "app.txt", "app 1.0");
    // The version file's contents name the archive. FullRun shows that "2.0" leads to
    // download/2.0.zip being consumed and to a download/2.0 folder being left.
    WriteFile(update("version"), "2.0");
    ASSERT_TRUE(MakeTestZip(update("2.0.zip").string(),
                            {{"app.txt", "app 2.0"}, {"server/nginx/www/index.php", "page 2.0"}}));
    // Set with overwrite, so every SetUp call replaces the path. TearDown unsets it again.
    setenv("QUIZHOST_INSTALL_DIR", install_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUIZHOST_INSTALL_DIR");
    fs::remove_all(install_);
  }

  // The captures are cleared here rather than in SetUp, so each call reports only its own run.
  // set_busy is counted, not recorded, and FullRun expects exactly two calls.
  bool Run() {
    log_.clear();
    reports_.clear();
    busy_changes_ = 0;
    UpdateRunHooks hooks;
    hooks.append_log = [this](const std::string& line) { log_ += line; };
    hooks.report_unzip_error = [this](const UnzipReport& report) {
      reports_.push_back(report);
      return 0;
    };
    hooks.set_busy = [this](bool) { ++busy_changes_; };
    return RunUpdate(hooks);
  }
  fs::path update(const std::string& name) const { return install_ / "download" / name; }
  // Takes the text after the first "version=" up to the next newline. In the seeded file
  // "[version]" has no "=", so the match is the key line. With "version=1.0\n", the length is
  // newline − at − 8 = 3, giving "1.0".
  std::string InstalledVersion() const {
    std::string ini = ReadFile(install_ / "conf" / "global.ini");
    std::size_t at = ini.find("version=");
    return ini.substr(at + 8, ini.find('\n', at) - at - 8);
  }

  fs::path install_;
  std::string log_;
  std::vector<UnzipReport> reports_;
  int busy_changes_ = 0;
};

// The log lists every step in order. The archive is deleted, but an empty download/2.0 folder is
// left behind. The Runtime cache ends up renamed to Runtime.bak with its contents.
TEST_F(RunUpdateTest, FullRun) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(log_, LogOf({TextId::kUpdateLogStart, TextId::kUpdateLogFolderCheck,
                         TextId::kUpdateLogVersionCheck, TextId::kUpdateLogArchiveLookup,
                         TextId::kUpdateLogExtracting, TextId::kUpdateLogOverwriting,
                         TextId::kUpdateLogWritingVersion, TextId::kUpdateLogDeletingArchive,
                         TextId::kUpdateLogDone}));
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(busy_changes_, 2);
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 2.0");
  EXPECT_EQ(ReadFile(install_ / "server" / "nginx" / "www" / "index.php"), "page 2.0");
  EXPECT_EQ(InstalledVersion(), "2.0");
  EXPECT_FALSE(fs::exists(update("2.0.zip")));
  EXPECT_TRUE(fs::is_directory(update("2.0")));
  EXPECT_TRUE(fs::is_empty(update("2.0")));
  EXPECT_FALSE(fs::exists(install_ / "server" / "nginx" / "www" / "Runtime"));
  EXPECT_EQ(ReadFile(install_ / "server" / "nginx" / "www" / "Runtime.bak" / "cache.php"), "cached");
}

// When a Runtime.bak folder already exists, Runtime is not moved. The existing backup stays empty.
TEST_F(RunUpdateTest, OldRuntimeBackupLeavesRuntimeInPlace) {
  fs::create_directories(install_ / "server" / "nginx" / "www" / "Runtime.bak");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(fs::exists(install_ / "server" / "nginx" / "www" / "Runtime" / "cache.php"));
  EXPECT_TRUE(fs::is_empty(install_ / "server" / "nginx" / "www" / "Runtime.bak"));
}

// Each stop leaves the installation as it was, with the failing step's line last.
TEST_F(RunUpdateTest, StopsAtTheFailingStep) {
  // arrange spoils one thing in the fresh tree. last_line is the log line the run must end on.
  struct Case {
    const char* name;
    std::function<void(RunUpdateTest*)> arrange;
    TextId last_line;
  } cases[] = {
      {"download folder missing", [](RunUpdateTest* t) { fs::remove_all(t->install_ / "download"); },
       TextId::kUpdateLogFolderMissing},
      {"version file missing", [](RunUpdateTest* t) { fs::remove(t->update("version")); },
       TextId::kUpdateLogVersionCheck},
      {"version file empty", [](RunUpdateTest* t) { WriteFile(t->update("version"), ""); },
       TextId::kUpdateLogVersionCheck},
      {"version with line break", [](RunUpdateTest* t) { WriteFile(t->update("version"), "2.0\r\n"); },
       TextId::kUpdateLogArchiveMissing},
      {"archive missing", [](RunUpdateTest* t) { fs::remove(t->update("2.0.zip")); },
       TextId::kUpdateLogArchiveMissing},
  };
  // The expected outcomes show that a missing or empty version file stops at the version check. A
  // version ending in CR LF passes that check and stops at the archive lookup instead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(this);
    EXPECT_FALSE(Run());
    std::string last = FixedText(c.last_line) + "\r\n";
    // Guards the substr below against a log shorter than the expected line.
    ASSERT_GE(log_.size(), last.size());
    EXPECT_EQ(log_.substr(log_.size() - last.size()), last);
    EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 1.0");
    EXPECT_EQ(InstalledVersion(), "1.0");
  }
}

// The download folder is made unwritable: read-only for an ordinary user, immutable for root (whom
// permission bits do not stop).
TEST_F(RunUpdateTest, VersionFolderNotCreatable) {
  fs::path folder = install_ / "download";
  // Root ignores permission bits, so the folder is made immutable with chattr instead. The test is
  // skipped where the file system refuses that.
  bool root = geteuid() == 0;
  if (root) {
    if (RunProcess({"chattr", "+i", folder.string()}, "", 10000) != 0)
      GTEST_SKIP() << "the file system cannot make a folder immutable";
  } else {
    fs::permissions(folder, fs::perms(0555));
  }
  // The folder is made writable again before any ASSERT can return early. Otherwise TearDown could
  // not remove the tree.
  bool done = Run();
  if (root) {
    RunProcess({"chattr", "-i", folder.string()}, "", 10000);
  } else {
    fs::permissions(folder, fs::perms(0755));
  }
  EXPECT_FALSE(done);
  std::string last = FixedText(TextId::kUpdateLogVersionFolderFailed) + "\r\n";
  ASSERT_GE(log_.size(), last.size());
  EXPECT_EQ(log_.substr(log_.size() - last.size()), last);
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 1.0");
}

// A refused archive writes nothing, keeps the old version, and is set aside so that the same
// update is not offered again; the refused names arrive in one report.
TEST_F(RunUpdateTest, RefusedArchiveChangesNothingAndIsSetAside) {
  // Replaces the archive with one holding an entry that climbs out through "../../" and an entry
  // with a symbolic-link mode pointing at an absolute path.
  ASSERT_TRUE(MakeTestZip(update("2.0.zip").string(),
                          {{"app.txt", "app 2.0"}, {"../../outside.txt", "escaped"},
                           {"link", "/etc/passwd", S_IFLNK | 0777}}));
  EXPECT_FALSE(Run());
  // All refused names share one log line. The names are joined by "\n", and only the line's end
  // gets CR LF.
  EXPECT_EQ(log_, LogOf({TextId::kUpdateLogStart, TextId::kUpdateLogFolderCheck,
                         TextId::kUpdateLogVersionCheck, TextId::kUpdateLogArchiveLookup,
                         TextId::kUpdateLogExtracting, TextId::kUpdateLogOverwriting,
                         TextId::kUpdateLogRefused}) +
                      "../../outside.txt: leads outside the installation folder\nlink: symbolic link\r\n");
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].error_code, kUnzipRefused);
  EXPECT_NE(reports_[0].message.find("../../outside.txt: "), std::string::npos);
  EXPECT_NE(reports_[0].message.find("link: "), std::string::npos);
  EXPECT_FALSE(fs::exists(install_.parent_path() / "outside.txt"));
  EXPECT_FALSE(fs::exists(install_ / "outside.txt"));
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 1.0");
  // The refused archive is renamed to 2.0.failed instead of being deleted.
  EXPECT_FALSE(fs::exists(update("2.0.zip")));
  EXPECT_TRUE(fs::exists(update("2.0.failed")));
  EXPECT_EQ(InstalledVersion(), "1.0");
  EXPECT_TRUE(fs::exists(install_ / "server" / "nginx" / "www" / "Runtime"));
  EXPECT_FALSE(fs::exists(install_ / kStagingFolder));
}

// A swap interrupted in an earlier run is finished first; the run then reports the update done.
TEST_F(RunUpdateTest, InterruptedSwapIsCompletedAtStart) {
  // Recreates a swap stopped midway: the new file is staged, the old file is backed up, and the
  // live copy is gone. The journal names the direction, the version, the archive and the one
  // renamed path.
  WriteFile(install_ / kStagingFolder / "app.txt", "app 2.0");
  WriteFile(install_ / kBackupFolder / "app.txt", "app 1.0");
  fs::remove(install_ / "app.txt");  // killed between the two renames
  WriteFile(install_ / kJournalFile, "quizhost update journal 1\nforward\nversion 2.0\narchive " +
                                         update("2.0.zip").string() + "\nr app.txt\nend\n");
  EXPECT_FALSE(Run());  // the archive is gone: nothing more to install
  // Only the start of the log is compared, because the run goes on to fail at the archive lookup
  // afterwards.
  EXPECT_EQ(log_.substr(0, LogOf({TextId::kUpdateLogStart, TextId::kUpdateLogRecoveryCompleted}).size()),
            LogOf({TextId::kUpdateLogStart, TextId::kUpdateLogRecoveryCompleted}));
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 2.0");
  EXPECT_EQ(InstalledVersion(), "2.0");
  EXPECT_FALSE(fs::exists(update("2.0.zip")));
  EXPECT_FALSE(fs::exists(install_ / kJournalFile));
  EXPECT_FALSE(fs::exists(install_ / kStagingFolder));
  EXPECT_FALSE(fs::exists(install_ / kBackupFolder));
}

}  // namespace
