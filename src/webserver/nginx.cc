#include "webserver/nginx.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <climits>
#include <thread>

#include "common/text.h"
#include "platform/candidate_workspace.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "webserver/port_setup.h"
#include "webserver/server_programs.h"

namespace {

// The installation folder as the kernel reports paths in /proc (symbolic links resolved), so that
// working folders and executables can be compared with it.
std::string RealInstallDir() {
  std::string dir = InstallDir();
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved)) return resolved;
  return dir;
}

// Step of the waits for a started server's port and a stopped server's end: short, since the
// first page waits on them.
constexpr int kPortPollMs = 10;

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

Nginx::Nginx() { init(); }

Nginx::~Nginx() = default;

void Nginx::init() {
  nginxStarted_ = false;
  phpStarted_ = false;
  serverRoot_.clear();
  if (config_.exists()) serverRoot_ = std::string(GbkTruncate(config_.readText("webserver", "path"), kIniValueBuffer - 1));
}

std::string Nginx::rootFolder() const { return InstallDir() + "/" + ToSlashes(serverRoot_); }

void Nginx::start() {
  std::string root = rootFolder();
  if (!nginxStarted_) {
    std::string folder = root + "/nginx";
    std::string program = LocateServerProgram(folder, "nginx");
    // The prefix makes every relative path of the configuration (includes, pid, logs, temporary
    // files, web root) resolve inside the server's own folder; -e keeps the errors nginx reports
    // before it has read its configuration there too. The configuration keeps nginx in the
    // foreground, so the launched process is the master itself. Servers are tied to this process:
    // they end with it, even when it is killed.
    pid_t pid = program.empty() ? -1
                                : SpawnTiedProcess({program, "-p", folder + "/", "-e", "logs/error.log", "-c",
                                                    "./conf/nginx.conf"},
                                                   folder, /*quiet=*/true);
    if (pid > 0) launched_.insert(pid);
    nginxStarted_ = true;
  }
  if (!phpStarted_) {
    int php_port = 0;
    if (config_.exists()) {
      php_port = config_.readIntOr("server", "php_port", INI_ABSENT);
      if (php_port == INI_ABSENT) php_port = kDefaultPhpPort;
    }
    std::string folder = root + "/php";
    std::string program = LocateServerProgram(folder, "php-cgi");
    // php-cgi ends itself after PHP_FCGI_MAX_REQUESTS requests (500 by default); 0 lifts the limit.
    // The exam's pages learn where the candidate's workspace is, to set it aside for a new attempt.
    std::vector<std::string> environment = CandidateWorkspaceEnvironment(config_);
    environment.push_back("PHP_FCGI_MAX_REQUESTS=0");
    pid_t pid = program.empty() ? -1
                                : SpawnTiedProcess({program, "-b", StrPrintf("127.0.0.1:%d", php_port), "-c", "php.ini"},
                                                   folder, /*quiet=*/true, environment);
    if (pid > 0) launched_.insert(pid);
    phpStarted_ = true;
  }
}

std::vector<pid_t> Nginx::ownProcesses(const std::string& name) const { return ownProcessesOf({name})[0]; }

// One pass over the system's processes for all the names: a pass reads several files per process.
std::vector<std::vector<pid_t>> Nginx::ownProcessesOf(const std::vector<std::string>& names) const {
  std::string install_dir = RealInstallDir();
  std::vector<std::vector<pid_t>> pids(names.size());
  for (const ProcessInfo& info : ListProcesses()) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (ProcessHasName(info, names[k]) && BelongsToInstallation(info, install_dir, launched_)) pids[k].push_back(info.pid);
  }
  return pids;
}

int Nginx::stop() {
  stopped_.clear();
  for (const std::vector<pid_t>& pids : ownProcessesOf({"nginx", "php-cgi"})) {
    for (pid_t pid : pids) {
      KillProcess(pid);
      launched_.erase(pid);
      stopped_.push_back(pid);
    }
  }
  return static_cast<int>(stopped_.size());
}

bool Nginx::waitStopped(int timeout_ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Our own children were reaped by KillProcess; nginx's workers belong to its master and end a
    // moment later. A process that has ended no longer appears (dead ones are left out).
    bool any = false;
    for (const ProcessInfo& info : ListProcesses()) {
      if (std::find(stopped_.begin(), stopped_.end(), info.pid) != stopped_.end()) any = true;
    }
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    SleepMs(kPortPollMs);
  }
}

void Nginx::stopLeftovers(int timeout_ms) {
  if (stop() > 0) waitStopped(timeout_ms);
}

void Nginx::reapExitedChildren() {
  for (auto it = launched_.begin(); it != launched_.end();) {
    if (WaitProcess(*it, 0)) {
      it = launched_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Nginx::checkPresence() {
  reapExitedChildren();
  std::vector<std::vector<pid_t>> servers = ownProcessesOf({"nginx", "php-cgi"});
  bool nginx_runs = !servers[0].empty();
  bool php_runs = !servers[1].empty();
  if (!nginx_runs) nginxStarted_ = false;
  if (!php_runs) phpStarted_ = false;
  return nginx_runs && php_runs;
}

bool Nginx::accepting() const {
  if (!config_.exists()) return false;
  int web_port = config_.readIntOr("server", "port", INI_ABSENT);
  if (web_port == INI_ABSENT) web_port = kDefaultWebPort;
  int php_port = config_.readIntOr("server", "php_port", INI_ABSENT);
  if (php_port == INI_ABSENT) php_port = kDefaultPhpPort;
  return PortAccepts(web_port) && PortAccepts(php_port);
}

void Nginx::watchdogStep() {
  checkPresence();
  start();
}

StartupWaitTiming StartupWaitTimingFromEnvironment() {
  StartupWaitTiming timing;
  auto positive = [](const char* name, int* value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return;
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && number > 0 && number <= INT_MAX) *value = static_cast<int>(number);
  };
  positive("QUIZHOST_SERVER_WAIT_ATTEMPTS", &timing.attempts);
  positive("QUIZHOST_SERVER_WAIT_INTERVAL_MS", &timing.interval_ms);
  return timing;
}

bool WaitForServers(Nginx& server, const StartupWaitTiming& timing) {
  // Servers of an earlier run release their ports as they end; with none, nothing to wait for.
  if (server.stop() > 0) server.waitStopped(timing.settle_ms);
  server.start();
  return AwaitServers(server, timing);
}

bool AwaitServers(Nginx& server, const StartupWaitTiming& timing) {
  for (int attempt = 0; attempt < timing.attempts; ++attempt) {
    if (server.checkPresence()) {
      // Both run: poll their ports until they accept, for at most this attempt's interval, then
      // look at the processes again (one may have ended while opening its port).
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing.interval_ms);
      do {
        if (server.accepting()) return true;
        SleepMs(kPortPollMs);
      } while (std::chrono::steady_clock::now() < until);
      continue;
    }
    server.start();
    SleepMs(timing.interval_ms);
  }
  return false;
}
