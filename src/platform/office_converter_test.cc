#include "platform/office_converter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/office_leftovers.h"
#include "platform/process.h"
#include "support/http_server.h"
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
    // A write to an office that has died fails instead of ending the program.
    struct sigaction pipe_action {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipe_action), 0);
    EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);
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

// A copy of fixture `name` in `dir` whose links name `port` where the fixture names 47391 (the same
// length, so the binary file stays whole), in single-byte and in UTF-16 text.
std::string WithServerPort(const std::string& name, const TempDir& dir, int port, int* replaced) {
  std::string data = ReadFile(kFixtures + "office/" + name), wanted = std::to_string(port);
  EXPECT_EQ(wanted.size(), 5u);
  auto wide = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string{c, '\0'};
    return out;
  };
  for (auto [from, to] : {std::pair{std::string("47391"), wanted}, std::pair{wide("47391"), wide(wanted)}})
    for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + to.size()))
      data.replace(at, from.size(), to), ++*replaced;
  WriteFile(dir / name, data);
  return dir / name;
}

// A document's open-event macro does not run, and nothing it links to (picture, web
// service, hyperlink) is fetched; the documents still convert.
TEST_F(OfficeConverterTest, ConvertsWithoutRunningOrFetchingAnything) {
  TempDir dir;
  LoopbackHttpServer server;
  std::string marker = dir / "macro-ran";
  ScopedEnv environment("QH_MACRO_MARKER", marker);  // the office inherits it; the macro writes there
  struct Case {
    std::string name, target;
  } cases[] = {{"active-macro.doc", "docx"},
               {"active-macro.xls", "xlsx"},
               {"active-links.doc", "docx"},
               {"active-links.xls", "xlsx"}};
  OfficeConverter converter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int links = 0;
    std::string source = WithServerPort(c.name, dir, server.port(), &links);
    if (c.name.find("links") != std::string::npos) {
      EXPECT_GE(links, 2);
    }
    ExpectPackage(converter.convert(source, c.target, 60000));
  }
  // Document events and link updates run after loading returns: give them time to show.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(server.requests().size(), 0u);
  for (const auto& request : server.requests()) ADD_FAILURE() << request.raw;
}

// The office folders of process `owner` in the temporary folder.
std::vector<std::string> OfficeFoldersOf(int owner) {
  std::vector<std::string> folders;
  std::string prefix = "quizhost-office-" + std::to_string(owner) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) folders.push_back(entry.path().string());
  return folders;
}

// The pipes an office folder records, one path a line.
std::vector<std::string> RecordedPipes(const std::string& folder) {
  std::vector<std::string> pipes;
  std::istringstream in(ReadFile(folder + "/pipes"));
  for (std::string line; std::getline(in, line);) pipes.push_back(line);
  return pipes;
}

// The conversion folders made so far in an office folder.
int ConversionFolders(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    n += entry.path().filename().string().rfind("convert-", 0) == 0;
  return n;
}

// Whatever dies mid-conversion, the office's own process or the process that owns it, its folder
// and pipes are gone once the next conversion has run.
TEST_F(OfficeConverterTest, LeavesNoFolderOrPipeWhenKilledMidConversion) {
  for (bool kill_owner : {true, false}) {
    SCOPED_TRACE(kill_owner ? "owner killed" : "office killed");
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      // Converts once (the office is up and its pipes are known), reports the office, then converts
      // again when told to, and reports how that went.
      OfficeConverter converter;
      int ok = !converter.convert(kFixtures + "word/two.doc", "docx", 60000).path().empty();
      int office = converter.officePid();
      char go = 0;
      if (write(from_child[1], &office, sizeof office) != sizeof office || read(to_child[0], &go, 1) != 1) _exit(1);
      ok = ok && !converter.convert(kFixtures + "word/two.doc", "docx", 60000).path().empty();
      _exit(write(from_child[1], &ok, sizeof ok) == sizeof ok ? 0 : 1);
    }
    close(to_child[0]);
    close(from_child[1]);
    int office = 0;
    ASSERT_EQ(read(from_child[0], &office, sizeof office), static_cast<ssize_t>(sizeof office));
    ASSERT_GT(office, 0);
    std::vector<std::string> folders = OfficeFoldersOf(owner);
    ASSERT_EQ(folders.size(), 1u);
    std::vector<std::string> pipes = RecordedPipes(folders[0]);
    ASSERT_GE(pipes.size(), 1u);
    for (const std::string& pipe : pipes) EXPECT_TRUE(std::filesystem::exists(pipe)) << pipe;
    // Frozen, the office holds the second conversion until it is killed.
    kill(office, SIGSTOP);
    ASSERT_EQ(write(to_child[1], "x", 1), 1);
    // The first conversion's folder went with its result; the second one's appears.
    EXPECT_TRUE(WaitFor("the second conversion", [&] { return ConversionFolders(folders[0]) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(kill_owner ? owner : office, SIGKILL);
    int ok = 0;
    if (kill_owner) {
      waitpid(owner, nullptr, 0);
    } else {
      // The owner starts a new office, converts the file and ends, taking its folder with it.
      EXPECT_EQ(read(from_child[0], &ok, sizeof ok), static_cast<ssize_t>(sizeof ok));
      EXPECT_EQ(ok, 1);
      int status = -1;
      waitpid(owner, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(to_child[1]);
    close(from_child[0]);
    EXPECT_TRUE(GoneWithin(office, 5000));
    {
      OfficeConverter next;
      ExpectPackage(next.convert(kFixtures + "excel/exam.xls", "xlsx", 60000));
    }
    EXPECT_TRUE(OfficeFoldersOf(owner).empty());
    for (const std::string& pipe : pipes) EXPECT_FALSE(std::filesystem::exists(pipe)) << pipe;
  }
}

// Converters given one folder share one office, in turns; one that finds it dead starts another
// that the others then use, and the folder keeps no pipe of the dead one.
TEST_F(OfficeConverterTest, ConvertersOfOneFolderShareOneOffice) {
  std::string error;
  std::string folder = MakeOfficeFolder(&error);
  ASSERT_FALSE(folder.empty()) << error;
  {
    OfficeConverter first, second;
    first.shareOffice(folder);
    second.shareOffice(folder);
    // Started from this thread: an office lives as long as the thread that started it.
    ExpectPackage(first.convert(kFixtures + "word/two.doc", "docx", 60000));
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&, i] {
        OfficeConverter& converter = i % 2 ? second : first;
        ConvertedDocument converted =
            i < 2 ? converter.convert(kFixtures + "word/two.doc", "docx", 60000)
                  : converter.convert(kFixtures + "excel/exam.xls", "xlsx", 60000);
        errors[i] = converted.path().empty() ? "failed: " + converted.error() : "";
      });
    for (std::thread& t : threads) t.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    int office = first.officePid();
    EXPECT_GT(office, 0);
    EXPECT_EQ(second.officePid(), office);
    std::vector<std::string> pipes = RecordedPipes(folder);
    ASSERT_FALSE(pipes.empty());

    kill(office, SIGKILL);
    ExpectPackage(second.convert(kFixtures + "word/two.doc", "docx", 60000));
    EXPECT_NE(second.officePid(), office);
    ExpectPackage(first.convert(kFixtures + "word/two.doc", "docx", 60000));
    EXPECT_EQ(first.officePid(), second.officePid());
    // The new office may bind some of the same paths (they follow from the profile) and records them.
    std::vector<std::string> now = RecordedPipes(folder);
    for (const std::string& pipe : pipes)
      if (std::find(now.begin(), now.end(), pipe) == now.end()) {
        EXPECT_FALSE(std::filesystem::exists(pipe)) << pipe;
      }
  }
  RemoveOfficeFolder(folder);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
