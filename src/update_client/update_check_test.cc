/*
 * Runs the update worker end to end against a loopback HTTP server through the UpdateWorkerTest
 * fixture. Each case announces a reply line on the check route, then serves the archive, cuts it
 * short or withholds it, and runs the worker. It then inspects the download folder for the
 * announced archive, the version file and any partial .tmp. A worker result of 1 means an archive
 * was announced; 0 means the run ended without one. The later plain tests feed tables of inputs
 * straight to the parsing, encoding, Base64 and OS-name helpers, and one test runs the release
 * shell tool to show that its signed line is accepted by the worker.
 */
#include "update_client/update_check.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/http_client.h"
#include "update_client/file_sha256.h"
#include "support/http_server.h"
#include "update_client/update_signature.h"
#include "archive/update_install.h"
#include "archive/test_zip.h"
#include "platform/process.h"
#include "test_support.h"
#include "update_client/update_worker_fixture.h"

namespace fs = std::filesystem;

namespace {

using update_testing::ArchiveBytes;
using update_testing::Base64;
using update_testing::TestKey;
using update_testing::UpdateWorkerTest;

TEST_F(UpdateWorkerTest, CurrentVersionTouchesNothing) {
  Announce("1.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  // Both the announced and the installed version are 1.0, so no archive is fetched and the single
  // recorded request is the check itself.
  EXPECT_EQ(RunWorker("1.0"), 0);
  EXPECT_TRUE(fs::is_empty(install_ / "update"));
  ASSERT_EQ(server_.requests().size(), 1u);
  // The check carries the version and the configured province; nothing in it is left unencoded.
  const std::string target = server_.requests()[0].target;
  // rfind at position 0 can only match at the start, so this checks a prefix: os= comes first, and
  // ver and prov follow it.
  EXPECT_EQ(target.rfind("/mkauth/checkupdate.php?os=", 0), 0u) << target;
  EXPECT_NE(target.find("&ver=1.0&prov=shanghai"), std::string::npos) << target;
  // An OS name such as the one in ValuesArePercentEncoded contains spaces, and none may reach the
  // target unencoded.
  EXPECT_EQ(target.find(' '), std::string::npos) << target;
}

TEST_F(UpdateWorkerTest, DownloadsWholeArchiveAndAnnouncesIt) {
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  // With no argument the fixture's default installed version is used; the expected 1 shows that it
  // is not 2.0.
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("version")), "2.0");
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  // The .tmp holds a transfer in progress; once a download is complete, none remains.
  EXPECT_FALSE(fs::exists(Download("2.0.tmp")));
  ASSERT_EQ(ArchiveRequests().size(), 1u);
  // A fresh download sends no Range header, which is recorded as an empty string.
  EXPECT_EQ(ArchiveRequests()[0].range, "");
}

// A partial file from an earlier run is continued with a range request, or replaced when the
// server sends the whole archive again; either way the result is the archive, byte for byte.
TEST_F(UpdateWorkerTest, ResumesPartialDownload) {
  // With honour_range false the server answers the range request with the whole body, which must
  // be written from the start rather than appended after the 1000 kept bytes.
  for (bool honour_range : {true, false}) {
    SCOPED_TRACE(honour_range ? "server serves ranges" : "server ignores ranges");
    fs::remove(Download("2.0.zip"));
    WriteFile(Download("2.0.tmp"), archive_.substr(0, 1000));
    Announce("2.0|" + server_.Url("/files/2.0.zip"));
    ServeArchive(honour_range);
    EXPECT_EQ(RunWorker(), 1);
    // In both passes the request asks for bytes=1000-, the size of the kept part; only the
    // handling of the answer differs.
    EXPECT_EQ(ArchiveRequests().back().range, "bytes=1000-");
    EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  }
}

TEST_F(UpdateWorkerTest, CutConnectionKeepsPartForNextStart) {
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  // With the second argument the transfer ends early, so the run returns 0 and only a prefix of
  // the archive is left in the .tmp.
  ServeArchive(true, 60000);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  std::string part = ReadFile(Download("2.0.tmp"));
  EXPECT_EQ(part, archive_.substr(0, part.size()));
  EXPECT_GT(part.size(), 0u);

  // The next serve is complete, and the resume starts at the kept size: a part of 35000 bytes, for
  // example, gives bytes=35000-.
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ArchiveRequests().back().range, "bytes=" + std::to_string(part.size()) + "-");
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
}

TEST_F(UpdateWorkerTest, PartLongerThanArchiveStartsAgain) {
  // This part cannot be a prefix of the archive, so once the range is refused the worker must
  // fetch from scratch and overwrite the junk.
  WriteFile(Download("2.0.tmp"), archive_ + "trailing junk");
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);  // answers 416 to a range beyond the end
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
}

// A complete 2.0.zip already present is announced with no archive request, and the version file
// goes from 1.5 to 2.0.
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
  // The comma operator writes the probe file before hashing it, which gives the expected digest as
  // 64 hex characters.
  std::string good = Sha256OfFile((WriteFile(Download("probe"), archive_), Download("probe")));
  fs::remove(Download("probe"));
  ASSERT_EQ(good.size(), 64u);
  // This has the form of a digest but differs from good.
  std::string bad = std::string(64, '0');

  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + bad);
  ServeArchive(true);
  // A download that fails the checksum is refused, and its .tmp is removed as well, so the next
  // run starts from nothing.
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  EXPECT_FALSE(fs::exists(Download("2.0.tmp")));  // discarded, not resumed

  // An archive left by an earlier run that does not match is fetched again.
  WriteFile(Download("2.0.zip"), "damaged");
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + good);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  // Two archive requests in total: the refused one, and this refetch caused by the damaged 2.0.zip
  // failing the checksum.
  EXPECT_EQ(ArchiveRequests().size(), 2u);

  // Upper-case hexadecimal is the same checksum.
  for (char& c : good) c = static_cast<char>(toupper(c));
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + good);
  EXPECT_EQ(RunWorker(), 1);
  // The count stays at 2 because the upper-case digest matches the 2.0.zip already present, so
  // nothing is fetched.
  EXPECT_EQ(ArchiveRequests().size(), 2u);
}

TEST_F(UpdateWorkerTest, BadAnswersAndAddressesEndQuietly) {
  // The /loop route redirects to itself, so following redirects has to stop somewhere.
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
    // Only the check answer changes per case; each case must end with 0, no 2.0.zip and at most an
    // empty .tmp.
    server_.SetRoute("/mkauth/checkupdate.php", LoopbackHttpServer::Answer(200, c.answer));
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_FALSE(fs::exists(Download("2.0.zip")));
    // A .tmp may be created before the failure, but no bytes may reach it.
    if (fs::exists(Download("2.0.tmp"))) {
      EXPECT_EQ(fs::file_size(Download("2.0.tmp")), 0u);
    }
  }
  // Relative to install_/update, ../../escaped lands beside install_ and one step up lands inside
  // it; neither file may exist.
  EXPECT_FALSE(fs::exists(install_ / "escaped.tmp"));
  EXPECT_FALSE(fs::exists(install_.parent_path() / "escaped.tmp"));
}

TEST_F(UpdateWorkerTest, MissingDownloadFolderEndsQuietly) {
  fs::remove_all(install_ / "update");
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  // Without the download folder the worker neither recreates it nor requests the archive.
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(install_ / "update"));
  EXPECT_TRUE(ArchiveRequests().empty());
}

// An archive that never ends, or stops sending, ends the transfer at the limits; what arrived stays
// for the next start.
TEST_F(UpdateWorkerTest, EndlessOrStalledTransfersEndAtTheLimits) {
  // DownloadArchive is called directly on an open descriptor, with a start offset of 0 and
  // explicit limits, skipping the check.
  int fd = open(Download("2.0.tmp").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  DownloadLimits limits;
  // The expected false shows the served archive exceeds this cap, and no more than the cap may be
  // written.
  limits.max_file_bytes = 50000;
  ServeArchive(true);
  EXPECT_FALSE(DownloadArchive(server_.Url("/files/2.0.zip"), fd, 0, limits));
  EXPECT_LE(fs::file_size(Download("2.0.tmp")), 50000u);

  LoopbackHttpServer::Route stalled;
  stalled.body = archive_;
  // The pause of 4000 ms outlasts the 1 s stall timeout set below; the file stays empty, so the
  // pause comes before the first byte.
  stalled.stall_ms = 4000;
  server_.SetRoute("/files/stalled.zip", stalled);
  // Resetting to defaults keeps the byte cap of the first part out of the second.
  limits = DownloadLimits();
  limits.stall_timeout_s = 1;
  // The file still holds the first transfer's bytes; truncating it lets the empty-file check below
  // mean something.
  ASSERT_EQ(ftruncate(fd, 0), 0);
  EXPECT_FALSE(DownloadArchive(server_.Url("/files/stalled.zip"), fd, 0, limits));
  EXPECT_EQ(fs::file_size(Download("2.0.tmp")), 0u);
  close(fd);
}

// Bodies that are complete as far as their transfer goes but are not the whole archive, and a
// partial answer without a stated total: none is announced. A body that is not the archive is
// discarded; the bytes of a partial answer stay to be resumed.
TEST_F(UpdateWorkerTest, IncompleteOrWrongDownloadsAreNeverAnnounced) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Route route;
    // Whether the partial file from before the run must survive it.
    bool tmp_kept;
  } cases[] = {
      {"200 with a captive portal page", LoopbackHttpServer::Answer(200, "<html>please log in</html>"), false},
      {"200 cut short by a smaller Content-Length", [&] {
         LoopbackHttpServer::Route r;
         r.body = archive_;
         // A Content-Length of 1000 ends the 200 body after 1000 bytes, a transfer that is
         // complete but is not the archive.
         r.content_length = 1000;
         return r;
       }(), false},
      {"206 whose total is *", [&] {
         LoopbackHttpServer::Route r;
         r.body = archive_;
         r.honour_range = true;
         // A total of * gives no size to compare against, so completion cannot be shown and the
         // bytes are kept for resuming.
         r.range_total = "*";
         return r;
       }(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Download("2.0.tmp"));
    // Each case starts from the same 1000-byte prefix, so any kept .tmp must still be a prefix of
    // the archive.
    WriteFile(Download("2.0.tmp"), archive_.substr(0, 1000));
    Announce("2.0|" + server_.Url("/files/2.0.zip"));
    server_.SetRoute("/files/2.0.zip", c.route);
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_FALSE(fs::exists(Download("2.0.zip")));
    EXPECT_EQ(fs::exists(Download("2.0.tmp")), c.tmp_kept);
    if (c.tmp_kept) {
      std::string part = ReadFile(Download("2.0.tmp"));
      EXPECT_EQ(part, archive_.substr(0, part.size()));
    }
  }
  // The kept part is resumed once the server states its total.
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
}

// An archive whose entries the updater would refuse is discarded before it is announced.
TEST_F(UpdateWorkerTest, ArchiveBreakingTheUpdaterRulesIsDiscarded) {
  ASSERT_TRUE(MakeTestZip((install_ / "evil.zip").string(),
                          {{"app.txt", "x"}, {"../../outside.txt", "x"}}));
  archive_ = ReadFile(install_ / "evil.zip");
  fs::remove(install_ / "evil.zip");
  Announce("2.0|" + server_.Url("/files/2.0.zip"));
  ServeArchive(true);
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  EXPECT_FALSE(fs::exists(Download("2.0.tmp")));
}

// After the updater failed to install an archive, that archive is not offered again; a different
// archive announced for the same version is.
TEST_F(UpdateWorkerTest, FailedArchiveIsNotOfferedAgain) {
  // A file named 2.0 plus kFailedArchiveSuffix records the archive the updater could not install;
  // here it holds the served archive.
  WriteFile(Download(std::string("2.0") + kFailedArchiveSuffix), archive_);
  ServeArchive(true);
  std::string same = Sha256OfFile(Download(std::string("2.0") + kFailedArchiveSuffix));
  // An answer without a checksum and one whose checksum equals the failed archive's are both
  // refused, with no archive request.
  for (std::string answer : {"2.0|" + server_.Url("/files/2.0.zip"),
                             "2.0|" + server_.Url("/files/2.0.zip") + "|" + same}) {
    Announce(answer);
    EXPECT_EQ(RunWorker(), 0) << answer;
  }
  EXPECT_TRUE(ArchiveRequests().empty());

  // A different archive has a different digest, so the same version is offered again.
  archive_ = ArchiveBytes(20000, (install_ / "fresh.zip").string());
  WriteFile(install_ / "fresh.zip", archive_);
  std::string fresh = Sha256OfFile(install_ / "fresh.zip");
  ServeArchive(true);
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + fresh);
  EXPECT_EQ(RunWorker(), 1);
  EXPECT_EQ(ReadFile(Download("2.0.zip")), archive_);
  // Announcing the new archive also removes the failed-archive record for 2.0.
  EXPECT_FALSE(fs::exists(Download(std::string("2.0") + kFailedArchiveSuffix)));
}

// With a trusted key installed, only an archive signed by it for this very version is announced.
TEST_F(UpdateWorkerTest, SignaturesDecideWhenKeysAreInstalled) {
  TestKey trusted, stranger;
  // Only trusted's public key is installed; notes.pem holds no key and must not stop release.pem
  // from loading.
  trusted.WritePublic(install_ / "conf" / "update-keys" / "release.pem");
  WriteFile(install_ / "conf" / "update-keys" / "notes.pem", "not a key");
  WriteFile(install_ / "probe.zip", archive_);
  std::string sha = Sha256OfFile(install_ / "probe.zip");
  // The signature covers UpdateSignedText of version and digest, so one made for 1.9 does not
  // verify for 2.0.
  std::string good = Base64(trusted.SignatureBytes(UpdateSignedText("2.0", sha)));
  struct Case {
    const char* name;
    std::string field;
    bool announced;
  } cases[] = {
      {"no signature", "", false},
      {"wrong length", trusted.Id() + ":" + Base64(std::string(63, 'x')), false},
      {"bad base64", trusted.Id() + ":" + good.substr(0, 40) + "!!!!" + good.substr(44), false},
      {"no key id", good, false},
      {"unknown key id", stranger.Id() + ":" + Base64(stranger.SignatureBytes(UpdateSignedText("2.0", sha))), false},
      {"stranger's signature under the trusted id",
       trusted.Id() + ":" + Base64(stranger.SignatureBytes(UpdateSignedText("2.0", sha))), false},
      {"replayed from another version", trusted.Id() + ":" + Base64(trusted.SignatureBytes(UpdateSignedText("1.9", sha))), false},
      {"valid", trusted.Id() + ":" + good, true},
  };
  ServeArchive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Download("2.0.zip"));
    // The signature field is id:base64 and is appended as a fourth field only when the case has
    // one.
    Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + sha + (c.field.empty() ? "" : "|" + c.field));
    EXPECT_EQ(RunWorker(), c.announced ? 1 : 0);
    EXPECT_EQ(fs::exists(Download("2.0.zip")), c.announced);
    EXPECT_FALSE(fs::exists(Download("2.0.tmp")));
  }
  // An archive already downloaded is checked again before it is announced.
  Announce("2.0|" + server_.Url("/files/2.0.zip") + "|" + sha + "|" + stranger.Id() + ":" + good);
  // The field names the stranger's id, so the existing 2.0.zip is discarded, fetched once more,
  // and refused again.
  size_t requests = ArchiveRequests().size();
  EXPECT_EQ(RunWorker(), 0);
  EXPECT_FALSE(fs::exists(Download("2.0.zip")));
  EXPECT_EQ(ArchiveRequests().size(), requests + 1);  // discarded and fetched again, then refused
}

// The release tool makes a key pair and signs an archive; the line it prints is what the worker
// accepts with that key installed.
TEST_F(UpdateWorkerTest, ReleaseToolSignsWhatTheWorkerAccepts) {
  fs::path keys = install_ / "keys";
  std::string tool = std::string(QUIZHOST_SOURCE_DIR) + "/tools/update-release.sh";
  // keygen leaves an owner-only private key and one other file in keys; the loop below takes that
  // other file as the public key.
  ASSERT_EQ(RunProcess({tool, "keygen", keys.string()}, "", 60000), 0);
  fs::path secret = keys / "update-signing-key.pem";
  ASSERT_TRUE(fs::exists(secret));
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::path public_key;
  for (const auto& item : fs::directory_iterator(keys))
    if (item.path() != secret) public_key = item.path();
  fs::create_directories(install_ / "conf" / "update-keys");
  fs::copy_file(public_key, install_ / "conf" / "update-keys" / public_key.filename());
  // The public file's stem must be the id under which LoadUpdateKeys stores the key.
  EXPECT_EQ(LoadUpdateKeys((install_ / "conf" / "update-keys").string()).count(public_key.stem().string()), 1u);

  WriteFile(install_ / "2.0.zip", archive_);
  fs::path line_file = install_ / "line.txt";
  // The tool comes in as $0 and the paths as $1 to $4, so the shell splits none of them; sign gets
  // key, archive, version 2.0, sequence 7 and URL, and its output goes to line_file.
  ASSERT_EQ(RunProcess({"/bin/sh", "-c", "\"$0\" sign \"$1\" \"$2\" 2.0 7 \"$3\" > \"$4\"", tool,
                        secret.string(), (install_ / "2.0.zip").string(),
                        server_.Url("/files/2.0.zip"), line_file.string()}, "", 60000), 0);
  std::string line = ReadFile(line_file);
  ASSERT_FALSE(line.empty());
  // Trailing CR and LF are stripped so the line parses as the check reply would.
  line.erase(line.find_last_not_of("\r\n") + 1);
  CheckAnswer parsed = ParseCheckAnswer(line);
  EXPECT_EQ(parsed.version, "2.0");
  EXPECT_EQ(parsed.archive_url, server_.Url("/files/2.0.zip"));
  EXPECT_EQ(parsed.sha256, Sha256OfFile(install_ / "2.0.zip"));
  EXPECT_EQ(parsed.sequence, "7");
  long long expires = 0;
  // The expiry must parse as a UTC time that lies in the future.
  EXPECT_TRUE(ParseUtcTime(parsed.expires, &expires)) << parsed.expires;
  EXPECT_GT(expires, static_cast<long long>(time(nullptr)));

  // An installation as shipped, trusting only that key, takes it and learns its release sequence.
  ServeArchive(true);
  Announce(line);
  EXPECT_EQ(RunWorker("1.0", false), 1);
  // The accepted release sequence is written to <version>.sequence.
  EXPECT_EQ(ReadFile(Download("2.0.sequence")), "7");
  // The same line with its version changed is refused.
  fs::remove(Download("2.0.zip"));
  // substr(3) drops "2.0" and keeps every other field, so the signature no longer matches the
  // version.
  Announce("2.1" + line.substr(3));
  EXPECT_EQ(RunWorker("1.0", false), 0);
  EXPECT_EQ(RunWorker(), 0);
}

// Only complete groups of four are accepted, with padding only at the very end and no whitespace
// or other characters; the empty string decodes to nothing.
TEST(UpdateSignature, StrictBase64) {
  struct Case {
    std::string text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"", true, ""}, {"TWFu", true, "Man"}, {"TWE=", true, "Ma"}, {"TQ==", true, "M"},
      {"TWF", false, ""}, {"TW=u", false, ""}, {"TWFu\n", false, ""}, {"T!Fu", false, ""},
      {"TQ==TWFu", false, ""},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(DecodeBase64(c.text, &bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(CheckRequest, ValuesArePercentEncoded) {
  // Spaces become %20, slashes %2F, parentheses %28 and %29, and & becomes %26, so a value cannot
  // add a parameter of its own.
  EXPECT_EQ(BuildCheckAddress("http://h/mkauth/checkupdate.php", "Debian GNU/Linux 12 (bookworm)",
                              "1.0 beta", "bei&jing"),
            "http://h/mkauth/checkupdate.php?os=Debian%20GNU%2FLinux%2012%20%28bookworm%29"
            "&ver=1.0%20beta&prov=bei%26jing");
}

// Surrounding whitespace is trimmed and the fields are split on '|'; missing fields come back
// empty.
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
  // Dot names, path separators, a newline and a 201-byte name are refused; the empty name and
  // non-ASCII bytes pass.
  for (std::string name : {"..", ".", "a/b", "a\\b", "2.0\n", "../2.0"})
    EXPECT_FALSE(IsUsableVersionName(name)) << name;
  EXPECT_FALSE(IsUsableVersionName(std::string(201, '1')));
  for (std::string name : {"2.0", "", "2.0-beta", "\xb0\xe6\xb1\xbe" "2"})  // the last is GBK
    EXPECT_TRUE(IsUsableVersionName(name)) << name;
}

// PRETTY_NAME is read with its quotes and backslash escapes removed, cut to 259 characters; it is
// empty when the key is absent and "unknown" when the file is missing.
TEST(OsProductName, ReadsPrettyName) {
  // The process id keeps concurrent runs from sharing the file.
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
