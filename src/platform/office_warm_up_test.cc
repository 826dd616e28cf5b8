#include "platform/office_warm_up.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/office_converter.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

class OfficeWarmUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_folder_ = OfficeProgramFolder();
    if (program_folder_.empty()) GTEST_SKIP() << "soffice is not installed";
  }
  void TearDown() override {
    if (office_ > 0) KillProcessGroup(office_);
  }

  // An office on a profile of the test's own, accepting UNO on `pipe_` as the candidate's editor does.
  void StartOffice() {
    std::string profile = "-env:UserInstallation=file://" + dir_.path() + "/profile";
    // A new profile makes the office restart once; it is made first.
    ASSERT_EQ(RunProcess({"soffice", profile, "--headless", "--norestore", "--terminate_after_init"}, "", 180000), 0);
    office_ = SpawnTiedProcess(program_folder_ + "/soffice.bin",
                               {program_folder_ + "/soffice.bin", profile, "--headless", "--invisible", "--nologo",
                                "--norestore", "--nodefault", "--accept=pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext"},
                               {"SAL_USE_VCLPLUGIN=svp"});
    ASSERT_GT(office_, 0);
  }

  std::string program_folder_;
  TempDir dir_;
  ScopedEnv tmpdir_{"TMPDIR", dir_.path()};
  std::string pipe_ = "quizhost_warm_up_test_" + std::to_string(getpid());
  ProcessId office_ = 0;
};

// The modules are readied in the office, which goes on running: a document request that ends with
// no window open would end an office that has no window (as a command-line conversion does).
TEST_F(OfficeWarmUpTest, ReadiesWriterAndCalcAndLeavesTheOfficeRunning) {
  StartOffice();
  auto mapped = [&](const char* library) {
    return ReadFile("/proc/" + std::to_string(office_) + "/maps").find(library) != std::string::npos;
  };
  EXPECT_FALSE(mapped("libswlo.so") || mapped("libsclo.so")) << "an office loads its modules on demand";
  std::atomic<bool> stop{false};
  std::string error;
  EXPECT_TRUE(WarmOfficeModules(program_folder_, pipe_, 180000, stop, &error)) << error;
  EXPECT_TRUE(mapped("libswlo.so")) << "Writer is not loaded";
  EXPECT_TRUE(mapped("libsclo.so")) << "Calc is not loaded";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(ProcessIsAlive(office_));
  EXPECT_FALSE(WaitProcess(office_, 0)) << "the office ended after the warm-up";
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().filename().string().rfind("quizhost-warm-up-", 0), 0u) << "left behind: " << entry.path();
  // The warm-up holds nothing in the office: asked to end, it ends.
  kill(office_, SIGTERM);
  EXPECT_TRUE(WaitProcess(office_, 60000)) << "the office did not end on SIGTERM after the warm-up";
  office_ = 0;
}

TEST_F(OfficeWarmUpTest, GivesUpWhereNoOfficeListensOrWhenStopped) {
  struct Case {
    bool stopped;
    const char* error;
  } cases[] = {{false, "the office did not accept a connection in time"}, {true, "stopped"}};
  for (const Case& c : cases) {
    std::atomic<bool> stop{c.stopped};
    std::string error;
    EXPECT_FALSE(WarmOfficeModules(program_folder_, pipe_ + "_nobody", 1000, stop, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
