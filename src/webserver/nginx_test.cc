// The controller with the real nginx and php-cgi on loopback ports of a temporary installation.
#include "webserver/nginx.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/ini_store.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "webserver/port_setup.h"
#include "webserver/server_programs.h"
#include "webserver/webserver_test_support.h"

namespace {

using webserver_test::BusyPort;
using webserver_test::FreePortRun;
using webserver_test::HttpGetLocal;
using webserver_test::RandomPortBase;
using webserver_test::TempInstallation;
using webserver_test::WaitUntil;
using webserver_test::WriteFileBytes;

// The shell's own budget: the wait ends as soon as both servers accept, so only a failure spends it.
constexpr StartupWaitTiming kTestWait{100, 300, 200};

bool Alive(pid_t pid) {
  for (const ProcessInfo& info : ListProcesses()) {
    if (info.pid == pid) return true;
  }
  return false;
}

// A process named `name` that is not a web server and not part of the installation: a copy of
// sleep(1) under that name, started in a folder of its own.
class ForeignProcess {
 public:
  explicit ForeignProcess(const std::string& name) {
    char tmpl[] = "/tmp/quizhost-foreign-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::string program = dir_ + "/" + name;
    RunProcess({"cp", "/bin/sleep", program}, "", 10000);
    pid_ = SpawnProcess({program, "300"}, dir_, true);
  }
  ~ForeignProcess() {
    if (pid_ > 0) KillProcess(pid_);
    if (!dir_.empty()) RunProcess({"rm", "-rf", dir_}, "", 10000);
  }
  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

class NginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(install_.dir().empty());
    ASSERT_FALSE(LocateServerProgram(install_.dir() + "/web/nginx", "nginx").empty()) << "nginx is not installed";
    ASSERT_FALSE(LocateServerProgram(install_.dir() + "/web/php", "php-cgi").empty()) << "php-cgi is not installed";
    int web = FreePortRun(RandomPortBase(11000, 20000), 21500, 1);
    int php = FreePortRun(RandomPortBase(22000, 31000), 32500, 1);
    WriteFileBytes(install_.ConfigPath(),
                   StrPrintf("[server]\nport=%d\nphp_port=%d\n[webserver]\npath=web\nwebserver=nginx\nwebroot=webroot\n",
                             web, php));
    IniFile config;
    bool ready = true;
    PortSetup(config, ready, nullptr);
    ASSERT_TRUE(ready);
    web_port_ = config.readIntOr("server", "port", INI_ABSENT);
    php_port_ = config.readIntOr("server", "php_port", INI_ABSENT);
  }

  void TearDown() override {
    for (auto& server : servers_) server->stop();
    install_.KillAll();
    EXPECT_TRUE(webserver_test::ProcessesBelow(install_.dir()).empty());
  }

  Nginx& NewController() {
    servers_.push_back(std::make_unique<Nginx>());
    return *servers_.back();
  }

  // The task list of the demo exam answers once both servers work.
  bool Serving() { return HttpGetLocal(web_port_, "/task/exam/type/word").body == "1001|1.docx|101"; }

  TempInstallation install_;
  std::vector<std::unique_ptr<Nginx>> servers_;
  int web_port_ = 0;
  int php_port_ = 0;
};

TEST_F(NginxTest, InitReadsTheServerRoot) {
  Nginx& server = NewController();
  EXPECT_EQ(server.serverRoot(), "web");
  EXPECT_FALSE(server.nginxStarted());
  EXPECT_FALSE(server.phpStarted());
  EXPECT_EQ(server.rootFolder(), install_.dir() + "/web");
}

TEST_F(NginxTest, StartupWaitStartsBothAndStopKillsThem) {
  Nginx& server = NewController();
  ASSERT_TRUE(WaitForServers(server, kTestWait));
  EXPECT_TRUE(server.nginxStarted());
  EXPECT_TRUE(server.phpStarted());
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));

  // nginx keeps its pid, logs and temporary files inside its own folder.
  std::string nginx_dir = install_.dir() + "/web/nginx/";
  EXPECT_TRUE(PathExists(nginx_dir + "logs/nginx.pid"));
  EXPECT_TRUE(PathExists(nginx_dir + "logs/access.log"));
  EXPECT_TRUE(PathExists(nginx_dir + "temp/client_body"));

  EXPECT_GE(server.stop(), 2) << "nginx and php-cgi";
  // Once what was stopped has ended, the ports are free again.
  ASSERT_TRUE(server.waitStopped(kWaitBudgetMs));
  EXPECT_TRUE(server.ownProcesses("nginx").empty());
  EXPECT_TRUE(server.ownProcesses("php-cgi").empty());
  EXPECT_TRUE(IsPortFree(web_port_));
  EXPECT_TRUE(IsPortFree(php_port_));
  EXPECT_EQ(HttpGetLocal(web_port_, "/").status, 0);
  EXPECT_EQ(server.stop(), 0) << "nothing left to stop";
  // stop leaves the flags alone; only a presence check clears them.
  EXPECT_TRUE(server.nginxStarted());
  EXPECT_FALSE(server.checkPresence());
  EXPECT_FALSE(server.nginxStarted());
  EXPECT_FALSE(server.phpStarted());
}

// nginx that runs for a while before it opens its port, as on a busy machine: the wait ends only
// once both programs accept connections, so the first page and the update check find them serving.
TEST_F(NginxTest, StartupWaitEndsOnlyOnceBothServersAccept) {
  std::string nginx = LocateServerProgram("/nonexistent", "nginx");
  std::string slow = install_.dir() + "/web/nginx/nginx";
  WriteFileBytes(slow, "#!/bin/sh\nsleep 1\nexec '" + nginx + "' \"$@\"\n");
  chmod(slow.c_str(), 0755);
  Nginx& server = NewController();
  ASSERT_TRUE(WaitForServers(server, kTestWait));
  EXPECT_TRUE(PortAccepts(web_port_));
  EXPECT_TRUE(PortAccepts(php_port_));
  EXPECT_TRUE(Serving()) << "not serving when the wait ended";
}

// nginx listens on the loopback address only: another local address keeps the port free (a server
// listening on every address would hold it there too), while port.conf keeps its form.
TEST_F(NginxTest, ListensOnLoopbackOnly) {
  EXPECT_EQ(webserver_test::ReadFileBytes(install_.ConfFolder() + "port.conf"), StrPrintf("listen\t%d;", web_port_));
  Nginx& server = NewController();
  ASSERT_TRUE(WaitForServers(server, kTestWait));
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  for (const char* address : {"127.0.0.2", "0.0.0.0"}) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    addr.sin_port = htons(static_cast<uint16_t>(web_port_));
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);
    // The wildcard address still collides with nginx's socket: the port counts as busy to PortSetup.
    if (std::string(address) == "0.0.0.0") EXPECT_NE(bound, 0) << address;
    else EXPECT_EQ(bound, 0) << address;
  }
}

TEST_F(NginxTest, StartTwiceLaunchesNothingTheSecondTime) {
  Nginx& server = NewController();
  server.start();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  std::vector<pid_t> nginx_before = server.ownProcesses("nginx");
  std::vector<pid_t> php_before = server.ownProcesses("php-cgi");
  server.start();
  // A program launched now would be counted at once: the controller knows its children.
  EXPECT_EQ(server.ownProcesses("nginx"), nginx_before);
  EXPECT_EQ(server.ownProcesses("php-cgi"), php_before);
}

TEST_F(NginxTest, WatchdogRestartsAKilledPhpCgiOnTheStoredPort) {
  Nginx& server = NewController();
  ASSERT_TRUE(WaitForServers(server, kTestWait));
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  std::vector<pid_t> php = server.ownProcesses("php-cgi");
  ASSERT_EQ(php.size(), 1u);
  std::vector<pid_t> nginx = server.ownProcesses("nginx");

  KillProcess(php[0]);
  ASSERT_TRUE(WaitUntil([&] { return !Alive(php[0]); }));
  EXPECT_NE(HttpGetLocal(web_port_, "/task/exam/type/word").status, 200);

  server.watchdogStep();
  EXPECT_TRUE(server.phpStarted());
  EXPECT_TRUE(WaitUntil([&] { return Serving(); }));
  std::vector<pid_t> php_after = server.ownProcesses("php-cgi");
  ASSERT_EQ(php_after.size(), 1u);
  EXPECT_NE(php_after[0], php[0]);
  EXPECT_EQ(server.ownProcesses("nginx"), nginx);  // nginx was left alone
  // The new php-cgi listens on [server] php_port.
  EXPECT_FALSE(IsPortFree(php_port_));
}

TEST_F(NginxTest, WatchdogLeavesRunningServersAlone) {
  Nginx& server = NewController();
  ASSERT_TRUE(WaitForServers(server, kTestWait));
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  std::vector<pid_t> nginx = server.ownProcesses("nginx");
  std::vector<pid_t> php = server.ownProcesses("php-cgi");
  server.watchdogStep();
  EXPECT_EQ(server.ownProcesses("nginx"), nginx);
  EXPECT_EQ(server.ownProcesses("php-cgi"), php);
}

TEST_F(NginxTest, StaleServersOfAnEarlierRunAreReplacedAtStartup) {
  Nginx& earlier = NewController();
  earlier.start();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  std::vector<pid_t> old_nginx = earlier.ownProcesses("nginx");
  std::vector<pid_t> old_php = earlier.ownProcesses("php-cgi");
  ASSERT_FALSE(old_nginx.empty());

  Nginx& now = NewController();
  ASSERT_TRUE(WaitForServers(now, kTestWait));
  for (pid_t pid : old_nginx) EXPECT_FALSE(Alive(pid)) << pid;
  for (pid_t pid : old_php) EXPECT_FALSE(Alive(pid)) << pid;
  EXPECT_TRUE(WaitUntil([&] { return Serving(); }));
}

TEST_F(NginxTest, ForeignProcessesOfTheSameNameAreNeitherKilledNorCounted) {
  ForeignProcess foreign_nginx("nginx");
  ForeignProcess foreign_php("php-cgi");
  ASSERT_GT(foreign_nginx.pid(), 0);
  ASSERT_GT(foreign_php.pid(), 0);
  ASSERT_NE(FindProcessByName("nginx.exe"), 0);

  Nginx& server = NewController();
  EXPECT_TRUE(server.ownProcesses("nginx").empty());
  // Presence is not borrowed from the foreign processes.
  server.start();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }));
  server.stop();
  ASSERT_TRUE(WaitUntil([&] { return server.ownProcesses("nginx").empty(); }));
  EXPECT_FALSE(server.checkPresence());
  EXPECT_FALSE(server.nginxStarted());
  EXPECT_FALSE(server.phpStarted());
  EXPECT_TRUE(Alive(foreign_nginx.pid()));
  EXPECT_TRUE(Alive(foreign_php.pid()));
}

// Stand-ins shipped in the server folders (which win over the programs on PATH) record how they were
// started and end at once.
TEST_F(NginxTest, ProgramsAreStartedFromTheirFoldersWithTheirArguments) {
  std::string root = install_.dir() + "/web";
  const char* kRecorder =
      "#!/bin/sh\n"
      "{ pwd; for a in \"$@\"; do echo \"$a\"; done; echo \"max=$PHP_FCGI_MAX_REQUESTS\"; } > \"$(pwd)/started\"\n"
      "exit 1\n";
  for (const char* program : {"nginx/nginx", "php/php-cgi"}) {
    WriteFileBytes(root + "/" + program, kRecorder);
    chmod((root + "/" + program).c_str(), 0755);
  }
  EXPECT_EQ(LocateServerProgram(root + "/nginx", "nginx"), root + "/nginx/nginx");
  Nginx& server = NewController();
  server.start();
  ASSERT_TRUE(WaitUntil([&] { return PathExists(root + "/nginx/started") && PathExists(root + "/php/started"); }));
  EXPECT_TRUE(WaitUntil([&] {
    return webserver_test::ReadFileBytes(root + "/nginx/started") ==
           root + "/nginx\n-p\n" + root + "/nginx/\n-e\nlogs/error.log\n-c\n./conf/nginx.conf\nmax=\n";
  }));
  // php-cgi gets the FastCGI address of [server] php_port and no limit on the requests it serves;
  // the limit is its own, not the shell's (nginx above does not see it).
  EXPECT_TRUE(WaitUntil([&] {
    return webserver_test::ReadFileBytes(root + "/php/started") ==
           root + StrPrintf("/php\n-b\n127.0.0.1:%d\n-c\nphp.ini\nmax=0\n", php_port_);
  }));
}

TEST_F(NginxTest, ServersThatCannotStartFailTheStartupWait) {
  // Programs that cannot be executed (their interpreter is missing) never appear as servers.
  std::string root = install_.dir() + "/web";
  for (const char* program : {"nginx/nginx", "php/php-cgi"}) {
    WriteFileBytes(root + "/" + program, "#!/nonexistent/interpreter\n");
    chmod((root + "/" + program).c_str(), 0755);
  }
  Nginx& server = NewController();
  EXPECT_FALSE(WaitForServers(server, StartupWaitTiming{0, 10, 20}));
  EXPECT_FALSE(server.checkPresence());
}

TEST(ServerPrograms, PathIsBelowComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  } cases[] = {
      {"/opt/quiz", "/opt/quiz", true},       {"/opt/quiz/web/nginx", "/opt/quiz", true},
      {"/opt/quiz2/web", "/opt/quiz", false}, {"/opt", "/opt/quiz", false},
      {"/usr/sbin/nginx", "/opt/quiz", false}, {"/opt/quiz/x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathIsBelow(c.path, c.folder), c.below) << c.path << " " << c.folder;
}

}  // namespace
