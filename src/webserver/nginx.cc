#include "webserver/nginx.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include "common/text.h"
#include "common/utils.h"
#include "common/windows_path.h"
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
    pid_t pid = program.empty() ? -1
                                : SpawnTiedProcess({program, "-b", StrPrintf("127.0.0.1:%d", php_port), "-c", "php.ini"},
                                                   folder, /*quiet=*/true, {"PHP_FCGI_MAX_REQUESTS=0"});
    if (pid > 0) launched_.insert(pid);
    phpStarted_ = true;
  }
}

std::vector<pid_t> Nginx::ownProcesses(const std::string& name) const {
  std::string install_dir = RealInstallDir();
  std::vector<pid_t> pids;
  for (const ProcessInfo& info : ListProcesses()) {
    if (ProcessHasName(info, name) && BelongsToInstallation(info, install_dir, launched_)) pids.push_back(info.pid);
  }
  return pids;
}

void Nginx::stop() {
  for (const char* name : {"nginx", "php-cgi"}) {
    for (pid_t pid : ownProcesses(name)) {
      KillProcess(pid);
      launched_.erase(pid);
    }
  }
}

void Nginx::stopLeftovers(int timeout_ms) {
  stop();
  // Killed processes release their ports only once they are gone.
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (ownProcesses("nginx").empty() && ownProcesses("php-cgi").empty()) return;
    SleepMs(20);
  }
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
  bool nginx_runs = !ownProcesses("nginx").empty();
  bool php_runs = !ownProcesses("php-cgi").empty();
  if (!nginx_runs) nginxStarted_ = false;
  if (!php_runs) phpStarted_ = false;
  return nginx_runs && php_runs;
}

void Nginx::watchdogStep() {
  checkPresence();
  start();
}

bool WaitForServers(Nginx& server, const StartupWaitTiming& timing) {
  server.stop();
  SleepMs(timing.settle_ms);
  server.start();
  for (int attempt = 0; attempt < timing.attempts; ++attempt) {
    if (server.checkPresence()) return true;
    server.start();
    SleepMs(timing.interval_ms);
  }
  return false;
}
