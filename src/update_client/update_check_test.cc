#include "update_client/update_check.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "update_client/archive_download.h"
#include "support/http_server.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// An archive-sized payload whose bytes differ by position, so misplaced bytes show.
std::string Payload(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// An installation folder with its configuration pointing at the test server, and the download
// folder the shell would have made.
class UpdateWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    install_ = fs::temp_directory_path() / ("qh-worker-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(install_);
    fs::create_directories(install_ / "conf");
    fs::create_directories(install_ / "update");
    WriteFile(install_ / "conf" / "global.ini",
              "[download]\nurl=" + server_.Url("/mkauth/checkupdate.php") +
                  "\n[province]\nprovince=shanghai\n");
    setenv("QUIZHOST_INSTALL_DIR", install_.c_str(), 1);
    archive_ = Payload(150000);
  }
  void TearDown() override {
    unsetenv("QUIZHOST_INSTALL_DIR");
    fs::remove_all(install_);
  }

  void Announce(const std::string& answer) {
    server_.SetRoute("/mkauth/checkupdate.php", LoopbackHttpServer::Answer(200, answer + "\r\nsecond line\r\n"));
  }
  void ServeArchive(bool honour_range, long cut_after = -1) {
    LoopbackHttpServer::Route route;
    route.body = archive_;
    route.honour_range = honour_range;
    route.cut_after = cut_after;
    server_.SetRoute("/files/2.0.zip", route);
  }
  int RunWorker(const std::string& version = "1.0") {
    int notified = 0;
    UpdateCheckWorker({version, (install_ / "update").string(), [&] { ++notified; }});
    return notified;
  }
  std::vector<LoopbackHttpServer::Request> ArchiveRequests() {
    std::vector<LoopbackHttpServer::Request> found;
    for (const auto& request : server_.requests())
      if (request.target.rfind("/files/", 0) == 0) found.push_back(request);
    return found;
  }
  fs::path Download(const std::string& name) const { return install_ / "update" / name; }

  LoopbackHttpServer server_;
  fs::path install_;
  std::string archive_;
};

TEST_F(UpdateWorkerTest, CurrentVersionTouchesNothing) {
  Announce("1.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  EXPECT_EQ(RunWorker("1.0"), 0);
  EXPECT_TRUE(fs::is_empty(install_ / "update"));
  ASSERT_EQ(server_.requests().size(), 1u);
  // The check carries the version and the configured province; nothing in it is left unencoded.
  const std::string target = server_.requests()[0].target;
  EXPECT_EQ(target.rfind("/mkauth/checkupdate.php?os=", 0), 0u) << target;
  EXPECT_NE(target.find("&ver=1.0&prov=shanghai"), std::string::npos) << target;
  EXPECT_EQ(target.find(' '), std::string::npos) << target;
}

TEST_F(UpdateWorkerTest, DownloadsWholeArchiveAndAnnouncesIt) {
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("version")), "2.0");
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  EXPECT_FALSE(fs::exists(Download("2.0.tmp")));
  ASSERT_EQ(ArchiveRequests().size(), 1u);
  EXPECT_EQ(ArchiveRequests()[0].range, "");
}

// A partial file from an earlier run is continued with a range request, or replaced when the
// server sends the whole archive again; either way the result is the archive, byte for byte.
TEST_F(UpdateWorkerTest, ResumesPartialDownload) {
  for (bool honour_range : {true, false}) {
    SCOPED_TRACE(honour_range ? "server serves ranges" : "server ignores ranges");
    fs::remove(Download("2.0.zip"));
    WriteFile(Download("2.0.tmp"), archive_.substr(0, 1000));
    Announce("2.0|" + server_.Url("/files/2.0.zip"));
    ServeArchive(honour_range);
    EXPECT_EQ(RunWorker(), 1);
    EXPECT_EQ(ArchiveRequests().back().range, "bytes=1000-");
    EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  }
}

TEST_F(UpdateWorkerTest, CutConnectionKeepsPartForNextStart) {
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true, 60000);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  std::string part = ReadFile(Download("2.0.tmp"));
  EXPECT_EQ(part, archive_.substr(0, part.size()));
  EXPECT_GT(part.size(), 0u);

  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ArchiveRequests().back().range, "bytes=" + std::to_string(part.size()) + "-");
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
}

TEST_F(UpdateWorkerTest, PartLongerThanArchiveStartsAgain) {
  WriteFile(Download("2.0.tmp"), archive_ + "trailing junk");
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);  // answers 416 to a range beyond the end
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
}

TEST_F(UpdateWorkerTest, ArchiveFromEarlierRunIsAnnouncedAtOnce) {
  WriteFile(Download("version"), "1.5");
  WriteFile(Download("2.0.zip"), archive_);
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("version")), "2.0");
  EXPECT_TRUE(ArchiveRequests().empty());
}

TEST_F(UpdateWorkerTest, ChecksumDecidesWhetherArchiveIsAnnounced) {
  std::string good = Sha256OfFile((WriteFile(Download("probe"), archive_), Download("probe")));
  fs::remove(Download("probe"));
  ASSERT_EQ(good.size(), 64u);
  std::string bad = std::string(64, '0');

  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + bad);
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  EXPECT_FALSE(fs::exists(Download("2.0.tmp")));  // discarded, not resumed

  // An archive left by an earlier run that does not match is fetched again.
  WriteFile(Download("2.0.zip"), "damaged");
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + good);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  EXPECT_EQ(ArchiveRequests().size(), 2u);

  // Upper-case hexadecimal is the same checksum.
  for (char& c : good) c = static_cast<char>(toupper(c));
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + good);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ArchiveRequests().size(), 2u);
}

TEST_F(UpdateWorkerTest, BadAnswersAndAddressesEndQuietly) {
  server_.SetRoute("/loop", LoopbackHttpServer::Answer(302, "", "/loop"));
  struct Case {
    const char* name;
    std::string answer;
  } cases[] = {
      {"empty", ""},
      {"no separator", "2.0"},
      {"binary", std::string("\x01\x02\xff\x00\x7f|\x80", 7)},
      {"huge line", std::string(300000, 'x')},
      {"version leading out", "../../escaped|" + server_.Url("/files/2.0.zip")},
      {"redirect loop", "2.0|" + server_.Url("/loop")},
      {"missing archive", "2.0|" + server_.Url("/nothing.zip")},
      {"other scheme", "2.0|file:///etc/passwd"},
      {"unreachable", "2.0|http://127.0.0.1:1/2.0.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetRoute("/mkauth/checkupdate.php", LoopbackHttpServer::Answer(200, c.answer));
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_FALSE(fs::exists(Download("2.0.zip")));
    if (fs::exists(Download("2.0.tmp"))) {
      EXPECT_EQ(fs::file_size(Download("2.0.tmp")), 0u);
    }
  }
  EXPECT_FALSE(fs::exists(install_ / "escaped.tmp"));
  EXPECT_FALSE(fs::exists(install_.parent_path() / "escaped.tmp"));
}

TEST_F(UpdateWorkerTest, MissingDownloadFolderEndsQuietly) {
  fs::remove_all(install_ / "update");
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(install_ / "update"));
  EXPECT_TRUE(ArchiveRequests().empty());
}

// An archive that never ends, or stops sending, ends the transfer at the limits; what arrived stays
// for the next start.
TEST_F(UpdateWorkerTest, EndlessOrStalledTransfersEndAtTheLimits) {
  int fd = open(Download("2.0.tmp").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  DownloadLimits limits;
  limits.max_file_bytes = 50000;
  ServeArchive(true);
  EXPECT_FALSE(DownloadArchive(server_.Url("/files/2.0.zip"), fd, 0, limits));
  EXPECT_LE(fs::file_size(Download("2.0.tmp")), 50000u);

  LoopbackHttpServer::Route stalled;
  stalled.body = archive_;
  stalled.stall_ms = 4000;
  server_.SetRoute("/files/stalled.zip", stalled);
  limits = DownloadLimits();
  limits.stall_timeout_s = 1;
  ASSERT_EQ(ftruncate(fd, 0), 0);
  EXPECT_FALSE(DownloadArchive(server_.Url("/files/stalled.zip"), fd, 0, limits));
  EXPECT_EQ(fs::file_size(Download("2.0.tmp")), 0u);
  close(fd);
}

TEST(CheckRequest, ValuesArePercentEncoded) {
  EXPECT_EQ(BuildCheckAddress("http://h/mkauth/checkupdate.php", "Debian GNU/Linux 12 (bookworm)",
                              "1.0 beta", "bei&jing"),
            "http://h/mkauth/checkupdate.php?os=Debian%20GNU%2FLinux%2012%20%28bookworm%29"
            "&ver=1.0%20beta&prov=bei%26jing");
}

TEST(CheckAnswer, FieldsOfTheFirstLine) {
  struct Case {
    std::string line, version, url, sha;
  } cases[] = {
      {"2.0|http://x/2.0.zip", "2.0", "http://x/2.0.zip", ""},
      {"  2.0|http://x/a.zip|ABCD  ", "2.0", "http://x/a.zip", "ABCD"},
      {"2.0", "2.0", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    CheckAnswer answer = ParseCheckAnswer(c.line);
    EXPECT_EQ(answer.version, c.version) << c.line;
    EXPECT_EQ(answer.archive_url, c.url) << c.line;
    EXPECT_EQ(answer.sha256, c.sha) << c.line;
  }
}

TEST(CheckAnswer, VersionNamesThatLeadOutAreRefused) {
  for (std::string name : {"..", ".", "a/b", "a\\b", "2.0\n", "../2.0"})
    EXPECT_FALSE(IsUsableVersionName(name)) << name;
  EXPECT_FALSE(IsUsableVersionName(std::string(201, '1')));
  for (std::string name : {"2.0", "", "2.0-beta", "\xb0\xe6\xb1\xbe" "2"})  // the last is GBK
    EXPECT_TRUE(IsUsableVersionName(name)) << name;
}

TEST(OsProductName, ReadsPrettyName) {
  fs::path file = fs::temp_directory_path() / ("qh-os-release-" + std::to_string(getpid()));
  struct Case {
    std::string content, expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single Quoted'\n", "Single Quoted"},
      {"PRETTY_NAME=Plain\n", "Plain"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"NAME=Other\n", ""},
      {"PRETTY_NAME=\"" + std::string(400, 'x') + "\"\n", std::string(259, 'x')},
  };
  for (const Case& c : cases) {
    WriteFile(file, c.content);
    EXPECT_EQ(GetOsProductName(file.string()), c.expected) << c.content;
  }
  fs::remove(file);
  EXPECT_EQ(GetOsProductName(file.string()), "unknown");
}

}  // namespace
