// Test helpers of the web-server tests: a temporary copy of the shipped installation and a minimal
// HTTP GET. Header-only, included by *_test.cc; ports and waits come from the shared test support.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/ports.h"
#include "test_support.h"
#include "webserver/port_setup.h"
#include "webserver/server_programs.h"

namespace webserver_test {

// Names these tests used before the helpers moved to the shared test support.
using ::BusyPort;
using ::FreePortRun;
using ::RandomPortBase;
using ::WaitUntil;
inline std::string ReadFileBytes(const std::string& path) { return ReadFile(path); }
inline void WriteFileBytes(const std::string& path, const std::string& bytes) { WriteFile(path, bytes); }

struct HttpReply {
  int status = 0;  // 0 when there was no answer
  std::string body;
};

// One HTTP/1.0 request to 127.0.0.1:port with extra header lines ("Name: value\r\n" each) and a
// body, with a time limit.
inline HttpReply HttpRequestLocal(int port, const std::string& method, const std::string& path,
                                  const std::string& headers, const std::string& body, int timeout_ms = 5000) {
  HttpReply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers;
  if (!body.empty() || method == "POST")
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  size_t head_end = raw.find("\r\n\r\n");
  if (raw.compare(0, 5, "HTTP/") != 0 || head_end == std::string::npos) return reply;
  size_t sp = raw.find(' ');
  reply.status = std::atoi(raw.c_str() + sp + 1);
  reply.body = raw.substr(head_end + 4);
  return reply;
}

// GET http://127.0.0.1:port<path> over HTTP/1.0, with a time limit.
inline HttpReply HttpGetLocal(int port, const std::string& path, int timeout_ms = 5000) {
  return HttpRequestLocal(port, "GET", path, "", "", timeout_ms);
}

// Every live process of `name` whose executable or working folder lies below `folder`.
inline std::vector<pid_t> ProcessesBelow(const std::string& folder, const std::string& name = "") {
  std::vector<pid_t> pids;
  for (const ProcessInfo& info : ListProcesses()) {
    if (!name.empty() && !ProcessHasName(info, name)) continue;
    if (BelongsToInstallation(info, folder, {})) pids.push_back(info.pid);
  }
  return pids;
}

// A temporary copy of dist/ that InstallDir() points at while it lives. On destruction every
// process still running from it is killed (so no test leaves a server behind, whatever its
// outcome) and the folder is removed.
class TempInstallation {
 public:
  TempInstallation() {
    char tmpl[] = "/tmp/quizhost-web-XXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) return;
    // Readable by all: nginx's workers drop root rights when the tests run as root.
    chmod(made, 0755);
    char real[PATH_MAX];
    dir_ = realpath(made, real) ? real : made;
    RunProcess({"cp", "-a", std::string(QUIZHOST_SOURCE_DIR) + "/dist/.", dir_}, "", 30000);
    const char* old = getenv("QUIZHOST_INSTALL_DIR");
    if (old) old_env_ = old, had_env_ = true;
    setenv("QUIZHOST_INSTALL_DIR", dir_.c_str(), 1);
    // The shipped configuration, as the program would find it, with ports of the test's own.
    RunProcess({"cp", dir_ + "/conf/global.ini-dist", ConfigPath()}, "", 10000);
  }
  ~TempInstallation() {
    KillAll();
    if (had_env_) {
      setenv("QUIZHOST_INSTALL_DIR", old_env_.c_str(), 1);
    } else {
      unsetenv("QUIZHOST_INSTALL_DIR");
    }
    if (!dir_.empty()) RunProcess({"rm", "-rf", dir_}, "", 30000);
  }
  TempInstallation(const TempInstallation&) = delete;
  TempInstallation& operator=(const TempInstallation&) = delete;

  const std::string& dir() const { return dir_; }
  std::string ConfigPath() const { return dir_ + "/conf/global.ini"; }
  std::string ConfFolder() const { return dir_ + "/web/nginx/conf/"; }
  std::string WebRoot() const { return dir_ + "/web/nginx/webroot/"; }

  void KillAll() {
    if (dir_.empty()) return;
    for (int round = 0; round < 20; ++round) {
      std::vector<pid_t> pids = ProcessesBelow(dir_);
      if (pids.empty()) return;
      for (pid_t pid : pids) KillProcess(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  std::string dir_;
  std::string old_env_;
  bool had_env_ = false;
};

}  // namespace webserver_test
