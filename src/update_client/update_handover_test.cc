/*
 * Tests the shell's hand-over in a fresh installation folder per test, whose path is exported
 * through QUIZHOST_INSTALL_DIR. The tests cover swapping a waiting updater in, with its backup,
 * and show that only a yes starts the updater and that a missing updater keeps the shell running.
 * They also check that start-up first completes an interrupted update and then swaps the updater
 * with the recovered version. Finally the worker runs on another thread, and the test waits for
 * its notifier under a mutex and condition variable.
 */
#include "update_client/update_handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/fixed_texts.h"
#include "support/http_server.h"
#include "archive/test_zip.h"
#include "archive/update_install.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void WriteFileWithMode(const fs::path& path, const std::string& content, fs::perms perms) {
  WriteFile(path.string(), content);
  fs::permissions(path, perms);
}

class HandoverTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent or repeated runs apart, and remove_all clears
    // anything left by an earlier crashed run.
    install_ = fs::temp_directory_path() / ("qh-handover-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(install_);
    fs::create_directories(install_ / "downloads");
    // The third argument 1 replaces any value already set.
    setenv("QUIZHOST_INSTALL_DIR", install_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUIZHOST_INSTALL_DIR");
    fs::remove_all(install_);
  }
  fs::path install_;
};

TEST_F(HandoverTest, WaitingUpdaterIsSwappedInTwice) {
  WriteFileWithMode(install_ / "update", "updater 1.0", fs::perms(0755));
  WriteFile(install_ / "update_1.2", "updater 1.2");  // unpacked without execute bits
  SwapInWaitingUpdater(install_.string(), "1.2");
  EXPECT_EQ(ReadFile(install_ / "update"), "updater 1.2");
  EXPECT_EQ(ReadFile(install_ / "update.bak"), "updater 1.0");
  EXPECT_FALSE(fs::exists(install_ / "update_1.2"));
  // X_OK shows that the swapped-in updater gained execute bits the written file lacked.
  EXPECT_EQ(access((install_ / "update").c_str(), X_OK), 0);

  // The backup of the first swap does not block the second.
  WriteFile(install_ / "update_1.3", "updater 1.3");
  SwapInWaitingUpdater(install_.string(), "1.3");
  EXPECT_EQ(ReadFile(install_ / "update"), "updater 1.3");
  // update.bak now holds 1.2, because the 1.0 backup was deleted before the rename.
  EXPECT_EQ(ReadFile(install_ / "update.bak"), "updater 1.2");
}

TEST_F(HandoverTest, NothingWaitingChangesNothing) {
  WriteFile(install_ / "update", "updater 1.0");
  WriteFile(install_ / "update.bak", "updater 0.9");
  WriteFile(install_ / "update_1.1", "for another version");
  // Only update_1.2 is looked for, so the copy for 1.1 stays and no file changes.
  SwapInWaitingUpdater(install_.string(), "1.2");
  EXPECT_EQ(ReadFile(install_ / "update"), "updater 1.0");
  EXPECT_EQ(ReadFile(install_ / "update.bak"), "updater 0.9");
  EXPECT_TRUE(fs::exists(install_ / "update_1.1"));
}

TEST_F(HandoverTest, AnswerDecidesWhetherUpdaterStarts) {
  // A stand-in updater that adds the folder it was started in to a list, one line per start.
  WriteFileWithMode(install_ / "update", "#!/bin/sh\npwd >> started-in\n", fs::perms(0755));
  std::string asked_text, asked_caption;
  // answer(yes) builds a question function that records the texts it was shown and returns yes.
  auto answer = [&](bool yes) {
    return [&, yes](const std::string& text, const std::string& caption) {
      asked_text = text;
      asked_caption = caption;
      return yes;
    };
  };
  // On no, the updater is not started and the shell keeps running.
  EXPECT_FALSE(OnUpdateReady(answer(false)));
  EXPECT_EQ(asked_text, FixedText(TextId::kUpdateReadyQuestion));
  EXPECT_EQ(asked_caption, FixedText(TextId::kUpdateReadyCaption));

  EXPECT_TRUE(OnUpdateReady(answer(true)));
  // One start, the one of "yes": an updater started on "no" would have been started first.
  EXPECT_TRUE(WaitFor("the updater's start", [&] { return !ReadFile(install_ / "started-in").empty(); },
                      [&] { return ReadFile(install_ / "started-in"); }));
  // Exactly one line, so only the yes started the updater, and pwd shows it ran in the
  // installation folder; canonical resolves any symlink in the temp path.
  EXPECT_EQ(ReadFile(install_ / "started-in"), fs::canonical(install_).string() + "\n");

  // No updater to start: the shell must not quit.
  fs::remove(install_ / "update");
  // With the updater file gone the start fails, so OnUpdateReady returns false.
  EXPECT_FALSE(OnUpdateReady(answer(true)));
}

TEST_F(HandoverTest, StartUpSwapsAndRunsTheWorker) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Route archive;
  ASSERT_TRUE(MakeTestZip((install_ / "made.zip").string(), {{"app.txt", "app 2.0"}}));
  archive.body = ReadFile(install_ / "made.zip");
  fs::remove(install_ / "made.zip");
  server.SetRoute("/files/2.0.zip", archive);
  server.SetRoute("/check", LoopbackHttpServer::Answer(200, "2.0|" + server.Url("/files/2.0.zip") + "\n"));
  fs::create_directories(install_ / "conf");
  WriteFile(install_ / "conf" / "global.ini", "[download]\nurl=" + server.Url("/check") + "\n");
  WriteFile(install_ / "update", "old");
  WriteFile(install_ / "update_1.5", "new");
  // An update to 1.5 the updater was killed in the middle of: the shell finishes it before anything
  // else, and from then on 1.5 is the installed version.
  WriteFile(install_ / kStagingFolder / "lib.txt", "lib 1.0");
  WriteFile(install_ / kBackupFolder / "lib.txt", "lib 0.9");
  // A journal going forward to 1.5 with lib.txt staged and backed up; completing it puts lib 1.0
  // in place and removes the journal and the backup.
  WriteFile(install_ / kJournalFile,
            "quizhost update journal 1\nforward\nversion 1.5\narchive \nr lib.txt\nend\n");

  std::mutex mutex;
  std::condition_variable done;
  bool notified = false;
  std::thread::id notifier_thread;
  // The notifier records its thread and sets notified under the mutex before notifying, so the
  // wait below cannot miss it.
  ASSERT_EQ(PrepareUpdaterAndStartCheck("1.0", (install_ / "downloads").string(), [&] {
              std::lock_guard<std::mutex> lock(mutex);
              notified = true;
              notifier_thread = std::this_thread::get_id();
              done.notify_all();
            }),
            1);
  // The swap used 1.5, the recovered version, which is why update_1.5 was taken.
  EXPECT_EQ(ReadFile(install_ / "update"), "new");
  EXPECT_EQ(ReadFile(install_ / "update.bak"), "old");
  EXPECT_EQ(ReadFile(install_ / "lib.txt"), "lib 1.0");
  EXPECT_FALSE(fs::exists(install_ / kJournalFile));
  EXPECT_FALSE(fs::exists(install_ / kBackupFolder));
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::milliseconds(kWaitBudgetMs), [&] { return notified; }));
  // The notifier ran on the worker thread, not on the caller's.
  EXPECT_NE(notifier_thread, std::this_thread::get_id());
  EXPECT_EQ(ReadFile(install_ / "downloads" / "2.0.zip"), archive.body);
  ASSERT_FALSE(server.requests().empty());
  // The check sent ver=1.5, the version recovery recorded, rather than the 1.0 passed in.
  EXPECT_NE(server.requests()[0].target.find("&ver=1.5&"), std::string::npos)
      << server.requests()[0].target;
}

}  // namespace
