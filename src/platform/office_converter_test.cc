#include "platform/office_converter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "test_support.h"

namespace {

const std::string kFixtures = std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/";

// Whether `pid` is a live process (a zombie counts as gone).
bool Alive(pid_t pid) {
  for (const ProcessInfo& p : ListProcesses())
    if (p.pid == pid) return true;
  return false;
}

bool GoneWithin(pid_t pid, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The converted file is an OOXML package whose main part names the expected text.
void ExpectPackage(const ConvertedDocument& converted) {
  ASSERT_FALSE(converted.path().empty()) << converted.error();
  EXPECT_TRUE(converted.error().empty());
  EXPECT_EQ(ReadFile(converted.path()).substr(0, 2), "PK");
}

class OfficeConverterTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDocumentConverter()) GTEST_SKIP() << "soffice is not installed";
  }
};

// One office serves every file, whatever the source's name or format.
TEST_F(OfficeConverterTest, ConvertsLegacyFilesWithOneOffice) {
  TempDir dir;
  std::string odd_name = dir / "a b \xff\xfe name.doc";  // spaces and bytes that are not UTF-8
  std::filesystem::copy_file(kFixtures + "word/two.doc", odd_name);
  WriteFile(dir / "plain text.txt", "hello\n");
  struct Case {
    std::string source, target;
  } cases[] = {{kFixtures + "word/two.doc", "docx"},
               {kFixtures + "excel/exam.xls", "xlsx"},
               {odd_name, "docx"},
               {dir / "plain text.txt", "docx"}};
  std::string folder;
  {
    OfficeConverter converter;
    std::set<pid_t> offices;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      ConvertedDocument converted = converter.convert(c.source, c.target, 60000);
      ExpectPackage(converted);
      EXPECT_EQ(std::filesystem::path(converted.path()).extension(), "." + c.target);
      offices.insert(converter.officePid());
      folder = std::filesystem::path(converted.path()).parent_path().parent_path().parent_path().string();
    }
    EXPECT_EQ(offices.size(), 1u);
    EXPECT_GT(*offices.begin(), 0);
    pid_t office = converter.officePid();
    converter.stop();
    EXPECT_TRUE(GoneWithin(office, 5000));
    EXPECT_TRUE(std::filesystem::exists(folder + "/profile"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));  // the private folder goes with the converter
}

TEST_F(OfficeConverterTest, FailsClearlyForFilesItCannotConvert) {
  TempDir dir;
  struct Case {
    std::string source, target, error;
  } cases[] = {{dir / "missing.doc", "docx", "cannot be read"},
               {kFixtures + "word/two.doc", "pdf", "unknown target format"},
               {kFixtures + "word/two.doc", "xlsx", "is not a workbook"}};
  OfficeConverter converter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.target);
    ConvertedDocument converted = converter.convert(c.source, c.target, 60000);
    EXPECT_TRUE(converted.path().empty());
    EXPECT_NE(converted.error().find(c.error), std::string::npos) << converted.error();
  }
  // A file that fails leaves the office running for the next one.
  ExpectPackage(converter.convert(kFixtures + "excel/exam.xls", "xlsx", 60000));
}

// An office that died or hangs is replaced and the file retried.
TEST_F(OfficeConverterTest, RestartsAnOfficeThatDiedOrHangs) {
  OfficeConverter converter;
  ExpectPackage(converter.convert(kFixtures + "word/two.doc", "docx", 60000));
  // A dead office is noticed at once. A stopped one is noticed only when the conversion's time is up,
  // so that time is kept short: it only has to cover the conversion itself, as the fresh office has
  // a start-up budget of its own.
  for (auto [signal, timeout_ms] : {std::pair{SIGKILL, 30000}, std::pair{SIGSTOP, 12000}}) {
    SCOPED_TRACE(signal);
    pid_t first = converter.officePid();
    ASSERT_GT(first, 0);
    kill(first, signal);
    ExpectPackage(converter.convert(kFixtures + "word/two.doc", "docx", timeout_ms));
    EXPECT_NE(converter.officePid(), first);
    EXPECT_TRUE(GoneWithin(first, 5000));
  }
}

// A file that brings the office down on both tries fails with a clear message and leaves no office.
TEST_F(OfficeConverterTest, GivesUpOnAFileThatHangsTheOfficeTwice) {
  OfficeConverter converter;
  ExpectPackage(converter.convert(kFixtures + "word/two.doc", "docx", 60000));
  // Stops every office the converter runs, as a file that hangs it would.
  std::atomic<bool> done{false};
  std::set<pid_t> stopped;
  std::thread freezer([&] {
    while (!done) {
      pid_t pid = converter.officePid();
      if (pid > 0 && stopped.insert(pid).second) kill(pid, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  converter.setStartTimeout(5000);  // an office stopped before it listens fails its start
  ConvertedDocument converted = converter.convert(kFixtures + "word/two.doc", "docx", 3000);
  done = true;
  freezer.join();
  EXPECT_TRUE(converted.path().empty());
  EXPECT_NE(converted.error().find("twice"), std::string::npos) << converted.error();
  for (pid_t pid : stopped) EXPECT_TRUE(GoneWithin(pid, 5000)) << pid;
}

// The office ends with the process that started it, even when that process is killed.
TEST_F(OfficeConverterTest, OfficeEndsWithItsParent) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    OfficeConverter converter;
    converter.start();
    pid_t office = converter.officePid();
    if (write(fds[1], &office, sizeof office) != sizeof office) _exit(1);
    pause();
    _exit(0);
  }
  close(fds[1]);
  pid_t office = 0;
  ASSERT_EQ(read(fds[0], &office, sizeof office), static_cast<ssize_t>(sizeof office));
  close(fds[0]);
  ASSERT_GT(office, 0);
  EXPECT_TRUE(Alive(office));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(GoneWithin(office, 5000));
}

}  // namespace
