// The update worker against a loopback update service: an installation folder whose configuration
// points at the test server, archives, and Ed25519 keys made inside the tests.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "test_support.h"
#include "update_client/update_check.h"
#include "update_client/test_release_key.h"
#include "update_client/update_signature.h"
#include "archive/test_zip.h"

namespace update_testing {

namespace fs = std::filesystem;

// An update archive: a real zip whose one entry is incompressible, so the archive is as large as
// its content and its bytes differ by position, so misplaced bytes show.
inline std::string ArchiveBytes(size_t size, const std::string& where) {
  std::string data(size, '\0');
  std::uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    data[i] = static_cast<char>(x >> 24);
  }
  EXPECT_TRUE(MakeTestZip(where, {{"app.txt", "app 2.0"}, {"data.bin", data}}));
  std::string bytes = ReadFile(where);
  fs::remove(where);
  return bytes;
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
    archive_ = ArchiveBytes(150000, (install_ / "made.zip").string());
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
  // Runs the worker once; by default as a test set-up build that takes unsigned updates.
  int RunWorker(const std::string& version = "1.0", bool allow_unsigned = true) {
    int notified = 0;
    UpdateCheckInput input{version, (install_ / "update").string(), [&] { ++notified; }};
    input.allow_unsigned = allow_unsigned;
    UpdateCheckWorker(input);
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

}  // namespace update_testing
