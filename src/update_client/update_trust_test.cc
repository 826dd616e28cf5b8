// What an installation trusts an update by, driven through the real update worker and updater
// against a loopback update service: keys, the release order, expiry, and the files of the download
// folder.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/ini_store.h"
#include "platform/process.h"
#include "ends_by_itself.h"
#include "test_support.h"
#include "update_client/file_sha256.h"
#include "update_client/update_check.h"
#include "update_client/update_signature.h"
#include "update_client/update_worker_fixture.h"
#include "archive/release_sequence.h"
#include "updater/run_update.h"
#include "archive/test_zip.h"

namespace {

namespace fs = std::filesystem;
using update_testing::Base64;
using update_testing::TestKey;
using update_testing::UtcText;

long long Now() { return static_cast<long long>(time(nullptr)); }

// An installation at version 3.0, release 30, trusting one key, whose download folder is "update".
class UpdateTrustTest : public update_testing::UpdateWorkerTest {
 protected:
  void SetUp() override {
    UpdateWorkerTest::SetUp();
    WriteConfig("3.0", "30");
    key_.WritePublic(install_ / "conf" / "update-keys" / "release.pem");
    WriteFile(install_ / "probe.zip", archive_);
    sha_ = Sha256OfFile(install_ / "probe.zip");
    fs::remove(install_ / "probe.zip");
    ServeArchive(true);
  }
  void WriteConfig(const std::string& version, const std::string& sequence) {
    WriteFile(install_ / "conf" / "global.ini",
              "[download]\nurl=" + server_.Url("/mkauth/checkupdate.php") + "\npath=update\n[version]\nversion=" +
                  version + (sequence.empty() ? "" : "\nsequence=" + sequence) + "\n");
  }
  // The reply line for the served archive as `version`, signed in the second form.
  std::string Signed(const std::string& version, const std::string& sequence, const std::string& expires,
                     const TestKey* signer = nullptr) const {
    const TestKey& key = signer ? *signer : key_;
    std::string signature = Base64(key.SignatureBytes(UpdateStatementText(version, sequence, expires, sha_)));
    return version + "|" + server_.Url("/files/2.0.zip") + "|" + sha_ + "|" + key_.Id() + ":" + signature + "|" +
           sequence + "|" + expires;
  }
  std::string Tomorrow() const { return UtcText(Now() + 86400); }
  // Runs the worker as the shipped build does (or as a test set-up build) and returns its log.
  std::string RunLogged(const std::string& running, bool allow_unsigned, int* notified) {
    testing::internal::CaptureStderr();
    *notified = RunWorker(running, allow_unsigned);
    return testing::internal::GetCapturedStderr();
  }
  bool RunUpdater() {
    UpdateRunHooks hooks;
    return RunUpdate(hooks);
  }

  TestKey key_;
  std::string sha_;
};

TEST_F(UpdateTrustTest, ShippedInstallationRefusesUnsignedUpdates) {
#if !QUIZHOST_ALLOW_UNSIGNED_UPDATES
  EXPECT_FALSE(UpdateCheckInput{}.allow_unsigned);
#endif
  EXPECT_EQ(std::string(QUIZHOST_UPDATE_URL).rfind("https://", 0), 0u) << QUIZHOST_UPDATE_URL;

  // No keys, as an installation without a release maker's key: nothing is asked or fetched.
  fs::remove_all(install_ / "conf" / "update-keys");
  Announce("9.9|" + server_.Url("/files/2.0.zip"));
  int notified = 0;
  std::string log = RunLogged("3.0", false, &notified);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(fs::is_empty(install_ / "update"));
  EXPECT_NE(log.find("no trusted update key"), std::string::npos) << log;
  // A test set-up build takes the same answer: the trust alone refused it.
  EXPECT_EQ(RunWorker("3.0", true), 1);

  // With the key installed, answers that are unsigned or signed in the first form are refused
  // before anything is written or fetched.
  key_.WritePublic(install_ / "conf" / "update-keys" / "release.pem");
  fs::remove_all(install_ / "update");
  fs::create_directories(install_ / "update");
  size_t archive_requests = ArchiveRequests().size();
  struct Case {
    const char* name;
    std::string answer;
    const char* reason;
  } cases[] = {
      {"unsigned", "9.9|" + server_.Url("/files/2.0.zip"), "no signature"},
      {"checksum only", "9.9|" + server_.Url("/files/2.0.zip") + "|" + sha_, "no signature"},
      {"first form", "9.9|" + server_.Url("/files/2.0.zip") + "|" + sha_ + "|" + key_.Id() + ":" +
                         Base64(key_.SignatureBytes(UpdateSignedText("9.9", sha_))),
       "first form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Announce(c.answer);
    log = RunLogged("3.0", false, &notified);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(ArchiveRequests().size(), archive_requests);
    EXPECT_TRUE(fs::is_empty(install_ / "update"));
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
}

// An old release, validly signed, is not installed over a newer one; a deliberate rollback is a new
// release with a higher sequence. The updater records the sequence it installs.
TEST_F(UpdateTrustTest, ReleaseOrderIsKept) {
  struct Case {
    const char* name;
    std::string version, sequence;
  } refused[] = {{"older release", "1.0", "10"}, {"same sequence", "3.1", "30"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Announce(Signed(c.version, c.sequence, Tomorrow()));
    int notified = 0;
    std::string log = RunLogged("3.0", false, &notified);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(ArchiveRequests().empty());
    EXPECT_TRUE(fs::is_empty(install_ / "update"));
    EXPECT_NE(log.find("rollback refused"), std::string::npos) << log;
  }

  Announce(Signed("3.1", "31", Tomorrow()));
  EXPECT_EQ(RunWorker("3.0", false), 1);
  EXPECT_EQ(ReadFile(Download("3.1.sequence")), "31");
  ASSERT_TRUE(RunUpdater());
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 2.0");
  IniFile config;
  EXPECT_EQ(config.readText("version", "version"), "3.1");
  EXPECT_EQ(config.readText("version", "sequence"), "31");
  EXPECT_EQ(InstalledReleaseSequence(config), 31);
  EXPECT_FALSE(fs::exists(Download("3.1.sequence")));

  // The release it ran before is now behind it.
  Announce(Signed("3.0", "30", Tomorrow()));
  EXPECT_EQ(RunWorker("3.1", false), 0);
  EXPECT_FALSE(fs::exists(Download("3.0.zip")));

  // Going back on purpose: the old files as a new release.
  Announce(Signed("3.0-r", "32", Tomorrow()));
  EXPECT_EQ(RunWorker("3.1", false), 1);
  EXPECT_EQ(ReadFile(Download("3.0-r.zip")), archive_);
}

// An answer replayed after its statement expired is refused, and one about the running version that
// cannot be confirmed as current is logged.
TEST_F(UpdateTrustTest, StaleStatementsAreRefused) {
  struct Case {
    const char* name;
    std::string expires;
    const char* reason;
  } cases[] = {
      {"expired an hour ago", UtcText(Now() - 3600), "expired"},
      {"expires now", UtcText(Now()), "expired"},
      {"no time zone", UtcText(Now() + 86400).substr(0, 19), "expiry is not a UTC time"},
      {"31 February", "2999-02-31T00:00:00Z", "expiry is not a UTC time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Announce(Signed("3.1", "31", c.expires));
    int notified = 0;
    std::string log = RunLogged("3.0", false, &notified);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(ArchiveRequests().empty());
    EXPECT_FALSE(fs::exists(Download("version")));
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
  // The same release, freshly signed, passes.
  Announce(Signed("3.1", "31", Tomorrow()));
  EXPECT_EQ(RunWorker("3.0", false), 1);

  // Told that the running version is current by a stale statement: nothing to do, but said.
  Announce(Signed("3.0", "30", UtcText(Now() - 60)));
  int notified = 0;
  std::string log = RunLogged("3.0", false, &notified);
  EXPECT_EQ(notified, 0);
  EXPECT_NE(log.find("expired"), std::string::npos) << log;
  Announce(Signed("3.0", "30", Tomorrow()));
  log = RunLogged("3.0", false, &notified);
  EXPECT_EQ(log.find("expired"), std::string::npos) << log;
}

// A keys folder that yields no valid Ed25519 key refuses every update, in any build; a key file
// that is a FIFO is not waited for.
TEST_F(UpdateTrustTest, BrokenKeysFolderRefusesEveryUpdate) {
  fs::path keys = install_ / "conf" / "update-keys";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}),
                                                         EVP_PKEY_free);
  ASSERT_TRUE(rsa);
  std::string valid_pem = ReadFile(keys / "release.pem");
  struct Case {
    const char* name;
    std::function<void()> make;
    bool updates;
  } cases[] = {
      {"garbage", [&] { WriteFile(keys / "release.pem", "-----BEGIN PUBLIC KEY-----\ngarbage\n"); }, false},
      {"RSA key", [&] {
         FILE* out = fopen((keys / "rsa.pem").c_str(), "w");
         PEM_write_PUBKEY(out, rsa.get());
         fclose(out);
       }, false},
      {"empty folder", [] {}, false},
      {"FIFO", [&] { ASSERT_EQ(mkfifo((keys / "fifo.pem").c_str(), 0644), 0); }, false},
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", keys / "zero.pem"); }, false},
      {"key inside an oversized file", [&] { WriteFile(keys / "big.pem", valid_pem + std::string(8000, '\n')); }, false},
      {"folder named as a key", [&] { fs::create_directories(keys / "dir.pem"); }, false},
      {"FIFO beside a valid key", [&] {
         ASSERT_EQ(mkfifo((keys / "fifo.pem").c_str(), 0644), 0);
         WriteFile(keys / "release.pem", valid_pem);
       }, true},
  };
  for (const Case& c : cases) {
    for (bool allow_unsigned : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (allow_unsigned ? ", test set-up build" : ", shipped build"));
      fs::remove_all(keys);
      fs::create_directories(keys);
      fs::remove_all(install_ / "update");
      fs::create_directories(install_ / "update");
      c.make();
      Announce(Signed("3.1", "31", Tomorrow()));
      size_t requests = server_.requests().size();
      testing::internal::CaptureStderr();
      std::optional<int> notified = EndsByItself([&] { return RunWorker("3.0", allow_unsigned); });
      std::string log = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(notified.has_value()) << "the worker did not end";
      EXPECT_EQ(*notified, c.updates ? 1 : 0);
      if (!c.updates) {
        EXPECT_EQ(server_.requests().size(), requests);  // not even asked
        EXPECT_NE(log.find("yields no valid Ed25519 public key"), std::string::npos) << log;
      }
    }
  }
}

// Files of the download folder are never written or read through a link or as anything but a
// regular file: what a link points at stays as it was, and a FIFO is not waited for.
TEST_F(UpdateTrustTest, DownloadFolderLinksAreNotFollowed) {
  fs::path victim = install_ / "victim.txt";
  Announce(Signed("3.1", "31", Tomorrow()));
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"version is a link", [&] { fs::create_symlink(victim, Download("version")); }},
      {"partial download is a link", [&] { fs::create_symlink(victim, Download("3.1.tmp")); }},
      {"partial download is a FIFO", [&] { ASSERT_EQ(mkfifo(Download("3.1.tmp").c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install_ / "update");
    fs::create_directories(install_ / "update");
    WriteFile(victim, "keep me");
    c.make();
    std::optional<int> notified = EndsByItself([&] { return RunWorker("3.0", false); });
    ASSERT_TRUE(notified.has_value()) << "the worker did not end";
    EXPECT_EQ(*notified, 0);
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(Download("3.1.zip")));
  }
  EXPECT_TRUE(ArchiveRequests().empty());

  // The updater reads the version only from a regular file of its own.
  fs::remove_all(install_ / "update");
  fs::create_directories(install_ / "update");
  WriteFile(Download("3.1.zip"), archive_);
  WriteFile(victim, "3.1");
  fs::create_symlink(victim, Download("version"));
  EXPECT_FALSE(RunUpdater());
  EXPECT_FALSE(fs::exists(install_ / "app.txt"));
  fs::remove(Download("version"));
  WriteFile(Download("version"), "3.1");
  EXPECT_TRUE(RunUpdater());
  EXPECT_EQ(ReadFile(install_ / "app.txt"), "app 2.0");
}

// The install script places a release maker's public key where the worker finds it, and refuses a
// secret key or anything that is not an Ed25519 public key, installing nothing then.
TEST_F(UpdateTrustTest, InstallScriptPlacesTheReleaseKey) {
  fs::path maker = install_ / "maker";
  std::string release_tool = std::string(QUIZHOST_SOURCE_DIR) + "/tools/update-release.sh";
  std::string install_tool = std::string(QUIZHOST_SOURCE_DIR) + "/tools/install.sh";
  ASSERT_EQ(RunProcess({release_tool, "keygen", maker.string()}, "", 60000), 0);
  fs::path secret = maker / "update-signing-key.pem", public_key;
  for (const auto& item : fs::directory_iterator(maker))
    if (item.path() != secret) public_key = item.path();
  WriteFile(maker / "rsa.pem", "not a key\n");
  auto install = [&](const fs::path& key, const fs::path& dest) {
    return RunProcess({"/bin/sh", "-c", "QUIZHOST_BUILD_DIR=\"$1\" exec \"$0\" --update-key \"$2\" \"$3\" 2>/dev/null",
                       install_tool, (install_ / "no-build").string(), key.string(), dest.string()},
                      "", 60000);
  };
  struct Case {
    const char* name;
    fs::path key;
    bool installed;
  } cases[] = {{"secret key", secret, false}, {"not a key", maker / "rsa.pem", false}, {"public key", public_key, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dest = install_ / ("dest-" + std::string(c.name).substr(0, 3));
    EXPECT_EQ(install(c.key, dest) == 0, c.installed);
    EXPECT_EQ(fs::exists(dest / "conf"), c.installed);
    if (c.installed) {
      std::map<std::string, std::string> keys = LoadUpdateKeys((dest / "conf" / "update-keys").string());
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys.begin()->first, public_key.stem().string());
      for (const auto& item : fs::recursive_directory_iterator(dest)) {
        if (item.is_regular_file()) {
          EXPECT_EQ(ReadFile(item.path()).find("PRIVATE KEY"), std::string::npos) << item.path();
        }
      }
    }
  }
}

// The statement checks one by one, without a server.
TEST(UpdateStatement, RejectionsName) {
  TestKey key, stranger;
  UpdateTrust trust;
  trust.keys[key.Id()] = key.Raw();
  trust.installed_sequence = 30;
  trust.now = 2000000000;  // 2033-05-18
  const std::string sha(64, 'a');
  const std::string later = UtcText(trust.now + 60), earlier = UtcText(trust.now - 60);
  auto answer = [&](const std::string& version, const std::string& sequence, const std::string& expires,
                    const std::string& signed_text, const TestKey& signer) {
    CheckAnswer a;
    a.version = version;
    a.sha256 = sha;
    a.sequence = sequence;
    a.expires = expires;
    a.signature = key.Id() + ":" + Base64(signer.SignatureBytes(signed_text));
    return a;
  };
  struct Case {
    const char* name;
    CheckAnswer answer;
    bool allow_unsigned;
    std::string reason;  // empty: accepted
  } cases[] = {
      {"valid", answer("3.1", "31", later, UpdateStatementText("3.1", "31", later, sha), key), false, ""},
      {"sequence raised after signing", answer("3.1", "99", later, UpdateStatementText("3.1", "31", later, sha), key),
       false, "does not match"},
      {"expiry moved after signing",
       answer("3.1", "31", UtcText(trust.now + 9999), UpdateStatementText("3.1", "31", later, sha), key), false,
       "does not match"},
      {"version changed after signing", answer("3.2", "31", later, UpdateStatementText("3.1", "31", later, sha), key),
       false, "does not match"},
      {"stranger's signature", answer("3.1", "31", later, UpdateStatementText("3.1", "31", later, sha), stranger),
       false, "does not match"},
      {"older", answer("2.0", "29", later, UpdateStatementText("2.0", "29", later, sha), key), false,
       "rollback refused"},
      {"expired", answer("3.1", "31", earlier, UpdateStatementText("3.1", "31", earlier, sha), key), false,
       "expired"},
      {"leading zero", answer("3.1", "031", later, UpdateStatementText("3.1", "031", later, sha), key), false,
       "not a positive integer"},
      {"negative", answer("3.1", "-31", later, UpdateStatementText("3.1", "-31", later, sha), key), false,
       "not a positive integer"},
      {"nineteen digits", answer("3.1", std::string(19, '9'), later,
                                 UpdateStatementText("3.1", std::string(19, '9'), later, sha), key),
       false, "not a positive integer"},
      {"first form, shipped", answer("3.1", "", "", UpdateSignedText("3.1", sha), key), false, "first form"},
      {"first form, test set-up", answer("3.1", "", "", UpdateSignedText("3.1", sha), key), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateTrust t = trust;
    t.allow_unsigned = c.allow_unsigned;
    std::string rejection = StatementRejection(c.answer, sha, t);
    if (c.reason.empty()) {
      EXPECT_EQ(rejection, "");
    } else {
      EXPECT_NE(rejection.find(c.reason), std::string::npos) << rejection;
    }
  }
}

TEST(UpdateStatement, UtcTimesAndSequences) {
  struct TimeCase {
    std::string text;
    bool ok;
    long long seconds;
  } times[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2033-05-18T03:33:20Z", true, 2000000000},
      {"2024-02-29T12:00:00Z", true, 1709208000},
      {"2023-02-29T12:00:00Z", false, 0},
      {"2024-13-01T00:00:00Z", false, 0},
      {"2024-01-01T24:00:00Z", false, 0},
      {"2024-01-01 00:00:00Z", false, 0},
      {"2024-01-01T00:00:00+00:00", false, 0},
      {"2024-1-01T00:00:00Z", false, 0},
      {"", false, 0},
  };
  for (const TimeCase& c : times) {
    long long seconds = -1;
    EXPECT_EQ(ParseUtcTime(c.text, &seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  struct SequenceCase {
    std::string text;
    bool ok;
    long long value;
  } sequences[] = {
      {"1", true, 1}, {"30", true, 30}, {"999999999999999999", true, 999999999999999999LL},
      {"0", false, 0}, {"", false, 0}, {"01", false, 0}, {"+1", false, 0}, {" 1", false, 0},
      {"1x", false, 0}, {"1000000000000000000", false, 0},
  };
  for (const SequenceCase& c : sequences) {
    long long value = -1;
    EXPECT_EQ(ParseReleaseSequence(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
