#include "webserver/port_setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/fixed_texts.h"
#include "platform/code_page.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "webserver/webserver_test_support.h"

namespace {

using webserver_test::BusyPort;
using webserver_test::FreePortRun;
using webserver_test::RandomPortBase;
using webserver_test::ReadFileBytes;
using webserver_test::TempInstallation;
using webserver_test::WriteFileBytes;

struct Failure {
  int code = 0;
  std::string message;
  int calls = 0;
};

class PortSetupTest : public ::testing::Test {
 protected:
  // Writes a configuration holding only [webserver] and the given [server] lines.
  void WriteConfig(const std::string& server_lines) {
    WriteFileBytes(install_.ConfigPath(), "[server]\n" + server_lines +
                                              "\n[webserver]\npath=web\nwebserver=nginx\nwebroot=webroot\n");
    std::remove((install_.ConfFolder() + "port.conf").c_str());
    std::remove((install_.ConfFolder() + "php_port.conf").c_str());
  }

  bool Run() {
    IniFile config;
    bool ready = true;
    PortSetup(config, ready, [this](int code, const std::string& message) {
      failure_.code = code;
      failure_.message = message;
      ++failure_.calls;
    });
    return ready;
  }

  int ReadKey(const char* key) { return ProfileReadInt(install_.ConfigPath(), "server", key, INI_ABSENT); }
  std::string PortConf() { return ReadFileBytes(install_.ConfFolder() + "port.conf"); }
  std::string PhpPortConf() { return ReadFileBytes(install_.ConfFolder() + "php_port.conf"); }

  // Free runs of ports for the web and FastCGI scans, away from the defaults other programs use.
  // (Both below the kernel's ephemeral range, where outgoing connections come and go.)
  int WebBase(int span) { return FreePortRun(RandomPortBase(11000, 20000), 21500, span); }
  int PhpBase(int span) { return FreePortRun(RandomPortBase(22000, 31000), 32500, span); }

  TempInstallation install_;
  Failure failure_;
};

TEST_F(PortSetupTest, DefaultsWriteBothFragmentsAndNoKeys) {
  if (!IsPortFree(kDefaultWebPort) || !IsPortFree(kDefaultPhpPort)) {
    GTEST_SKIP() << "a default port is in use on this machine";
  }
  WriteConfig("");
  std::string before = ReadFileBytes(install_.ConfigPath());
  EXPECT_TRUE(Run());
  EXPECT_EQ(PortConf(), "listen\t10000;");
  EXPECT_EQ(PhpPortConf(), "fastcgi_pass   127.0.0.1:30001;");
  EXPECT_EQ(ReadFileBytes(install_.ConfigPath()), before);
  EXPECT_EQ(failure_.calls, 0);
}

TEST_F(PortSetupTest, BusyPortsMoveToTheNextAndAreWrittenBack) {
  int web = WebBase(3);
  int php = PhpBase(3);
  ASSERT_GT(web, 0);
  ASSERT_GT(php, 0);
  WriteConfig(StrPrintf("port=%d\nphp_port=%d", web, php));
  BusyPort web_busy(web), php_busy(php), php_busy2(php + 1);
  ASSERT_TRUE(web_busy.ok() && php_busy.ok() && php_busy2.ok());

  EXPECT_TRUE(Run());
  EXPECT_EQ(PortConf(), StrPrintf("listen\t%d;", web + 1));
  // What nginx includes: the same port on the loopback address only.
  EXPECT_EQ(ReadFileBytes(install_.ConfFolder() + "listen.conf"), StrPrintf("listen\t127.0.0.1:%d;", web + 1));
  EXPECT_EQ(PhpPortConf(), StrPrintf("fastcgi_pass   127.0.0.1:%d;", php + 2));
  EXPECT_EQ(ReadKey("port"), web + 1);
  EXPECT_EQ(ReadKey("php_port"), php + 2);
}

TEST_F(PortSetupTest, FreeFirstPortsLeaveTheKeysAlone) {
  int web = WebBase(1);
  int php = PhpBase(1);
  ASSERT_GT(web, 0);
  ASSERT_GT(php, 0);
  WriteConfig(StrPrintf("port=%d\nphp_port=%d", web, php));
  std::string before = ReadFileBytes(install_.ConfigPath());
  EXPECT_TRUE(Run());
  EXPECT_EQ(PortConf(), StrPrintf("listen\t%d;", web));
  EXPECT_EQ(ReadFileBytes(install_.ConfigPath()), before);
}

// Range bounds: the web range is always port..port+200, the FastCGI range ends at max_php_port+200.
TEST_F(PortSetupTest, MaxPortBelowPortTriesNoPort) {
  int web = WebBase(1);
  ASSERT_GT(web, 0);
  WriteConfig(StrPrintf("port=%d\nmax_port=%d\nphp_port=%d", web, web - 1000, PhpBase(1)));
  EXPECT_FALSE(Run());
  EXPECT_FALSE(PathExists(install_.ConfFolder() + "port.conf"));
  // The FastCGI port is not searched once the web range has failed.
  EXPECT_FALSE(PathExists(install_.ConfFolder() + "php_port.conf"));
}

TEST_F(PortSetupTest, WebScanStopsAt200AboveThePortWhateverMaxPortSays) {
  // port .. port+200 busy and port+201 free (other programs may take ports meanwhile: retry).
  int web = -1;
  std::vector<std::unique_ptr<BusyPort>> busy;
  for (int attempt = 0; attempt < 5 && web < 0; ++attempt) {
    busy.clear();
    int base = WebBase(202);
    ASSERT_GT(base, 0);
    bool all = true;
    for (int p = base; p <= base + 200 && all; ++p) {
      busy.push_back(std::make_unique<BusyPort>(p));
      all = busy.back()->ok();
    }
    if (all && IsPortFree(base + 201)) web = base;
  }
  ASSERT_GT(web, 0);
  WriteConfig(StrPrintf("port=%d\nmax_port=%d\nphp_port=%d", web, web + 5000, PhpBase(1)));
  EXPECT_FALSE(Run());
  EXPECT_FALSE(PathExists(install_.ConfFolder() + "port.conf"));
  EXPECT_EQ(ReadKey("port"), web);
}

TEST_F(PortSetupTest, FastCgiRangeEndGrowsBy200) {
  int web = WebBase(1);
  int php = PhpBase(300);
  ASSERT_GT(php, 0);
  // max_php_port = php + 99 becomes php + 299: a free port at php + 251 is still found.
  WriteConfig(StrPrintf("port=%d\nphp_port=%d\nmax_php_port=%d", web, php, php + 99));
  std::vector<std::unique_ptr<BusyPort>> busy;
  for (int p = php; p <= php + 250; ++p) {
    busy.push_back(std::make_unique<BusyPort>(p));
    ASSERT_TRUE(busy.back()->ok()) << p;
  }
  EXPECT_TRUE(Run());
  EXPECT_EQ(PhpPortConf(), StrPrintf("fastcgi_pass   127.0.0.1:%d;", php + 251));
  EXPECT_EQ(ReadKey("php_port"), php + 251);
}

TEST_F(PortSetupTest, NoFreeFastCgiPortClearsTheFlagAfterTheWebPortIsWritten) {
  int web = WebBase(1);
  int php = PhpBase(1);
  // max_php_port below php_port: an empty FastCGI range.
  WriteConfig(StrPrintf("port=%d\nphp_port=%d\nmax_php_port=%d", web, php, php - 1));
  EXPECT_FALSE(Run());
  EXPECT_EQ(PortConf(), StrPrintf("listen\t%d;", web));
  EXPECT_FALSE(PathExists(install_.ConfFolder() + "php_port.conf"));
  EXPECT_EQ(failure_.calls, 0);
}

TEST_F(PortSetupTest, MissingConfigurationFolderReportsError3WithTheFolder) {
  WriteFileBytes(install_.ConfigPath(), "[webserver]\npath=web\nwebserver=absent\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(failure_.calls, 1);
  EXPECT_EQ(failure_.code, -3);
  std::string folder = install_.dir() + "/web/absent/conf/";
  EXPECT_EQ(failure_.message, Utf8ToGbk("程序找不到服务器目录(错误代码:-3)：") + folder);
}

TEST_F(PortSetupTest, ConfigurationFolderWithTrailingSeparatorIsFound) {
  WriteFileBytes(install_.ConfigPath(), StrPrintf("[server]\nport=%d\nphp_port=%d\n[webserver]\npath=web\\\nwebserver=nginx\\\n",
                                                  WebBase(1), PhpBase(1)));
  EXPECT_TRUE(Run());
  EXPECT_EQ(failure_.calls, 0);
}

TEST_F(PortSetupTest, UnwritableFragmentIsNotAnError) {
  int web = WebBase(1);
  WriteConfig(StrPrintf("port=%d\nphp_port=%d", web, PhpBase(1)));
  // A folder where the fragment should be: it cannot be opened for writing, whoever runs the test.
  ASSERT_EQ(mkdir((install_.ConfFolder() + "port.conf").c_str(), 0755), 0);
  EXPECT_TRUE(Run());
  EXPECT_EQ(failure_.calls, 0);
  EXPECT_FALSE(PhpPortConf().empty());
}

}  // namespace

namespace {

// With `listening`, a server socket set up as nginx and php-cgi set theirs up (SO_REUSEADDR).
int BoundSocket(int port, bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  if (listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(IsPortFreeTest, BusyWhileBoundFreeOnceOnlyTimeWaitRemains) {
  // A port without any trace: one that another test's connections left in TIME_WAIT counts as free
  // (as below) but refuses the exclusive bind this test makes.
  int port = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    port = FreePortRun(RandomPortBase(11000, 20000), 21500, 1);
    ASSERT_GT(port, 0);
    int probe = BoundSocket(port, false);
    if (probe < 0) continue;
    close(probe);
    break;
  }
  EXPECT_TRUE(IsPortFree(port));

  EXPECT_FALSE(PortAccepts(port));
  int bound = BoundSocket(port, false);
  ASSERT_GE(bound, 0);
  EXPECT_FALSE(IsPortFree(port));
  EXPECT_FALSE(PortAccepts(port)) << "bound is not listening";
  close(bound);

  int listener = BoundSocket(port, true);
  ASSERT_GE(listener, 0);
  EXPECT_FALSE(IsPortFree(port));
  EXPECT_TRUE(PortAccepts(port));

  // A served connection closed by the server side first leaves the port in TIME_WAIT, as an earlier
  // run's nginx does; nginx and php-cgi can listen there again, so it counts as free.
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int served = accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  close(served);
  close(listener);
  char byte;
  ASSERT_LE(recv(client, &byte, 1, 0), 0);  // the server has closed its end first: its side waits in TIME_WAIT
  close(client);
  EXPECT_TRUE(IsPortFree(port));

  EXPECT_FALSE(IsPortFree(0));
  EXPECT_FALSE(IsPortFree(65536));
  EXPECT_FALSE(PortAccepts(0));
}

}  // namespace
