// nginx and php-cgi, started from the installation's web-server folder and watched by the shell.
// "Ours" means a process of that name that this controller launched, or whose executable or working
// folder lies below the installation folder; processes of the same name that another program started
// (a system web server, another installation) are never killed and never counted.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "webserver/server.h"

class Nginx : public Server {
 public:
  Nginx();  // runs init
  ~Nginx() override;  // forgets its children without killing them: stop() is the owner's call

  void init() override;
  void start() override;
  int stop() override;
  // Waits until every process the last stop() killed has ended (its ports and files are then
  // released), for at most `timeout_ms`. True when they all have.
  bool waitStopped(int timeout_ms) const;
  // Stops every process of this installation's servers, ours or left over from an earlier run, and
  // waits up to `timeout_ms` until they are gone, so that their ports are free again.
  void stopLeftovers(int timeout_ms = 3000);

  // Presence check of the start-up wait and the watchdog: clears the flag of each program of which
  // no process of this installation runs. Returns true when both run.
  bool checkPresence();
  // Whether nginx ([server] port) and php-cgi ([server] php_port) accept connections on loopback:
  // a running program is not yet a serving one.
  bool accepting() const;
  // Watchdog step: presence check, then start what was found missing.
  void watchdogStep();

  const std::string& serverRoot() const { return serverRoot_; }
  bool nginxStarted() const { return nginxStarted_; }
  bool phpStarted() const { return phpStarted_; }

  // The folder holding nginx/ and php/: InstallDir + "/" + serverRoot.
  std::string rootFolder() const;
  // Pids of this installation's processes named `name` ("nginx", "php-cgi"; ".exe" is ignored).
  std::vector<pid_t> ownProcesses(const std::string& name) const;

 private:
  void reapExitedChildren();
  // ownProcesses of each name, from one pass over the processes.
  std::vector<std::vector<pid_t>> ownProcessesOf(const std::vector<std::string>& names) const;

  std::string serverRoot_;
  bool nginxStarted_ = false;
  bool phpStarted_ = false;
  std::set<pid_t> launched_;  // children spawned by this controller, until reaped
  std::vector<pid_t> stopped_;  // what the last stop() killed
};

// Timing of the start-up wait: stop, let what was stopped end (for at most `settle_ms`), start, then
// up to `attempts` checks `interval_ms` apart, relaunching what is missing.
struct StartupWaitTiming {
  int settle_ms = 500;
  int attempts = 300;
  int interval_ms = 200;
};

// The shell's timing: the defaults above, with `attempts` and `interval_ms` taken from
// QUIZHOST_SERVER_WAIT_ATTEMPTS and QUIZHOST_SERVER_WAIT_INTERVAL_MS when they hold positive numbers
// (tests shorten the wait for servers that never start this way).
StartupWaitTiming StartupWaitTimingFromEnvironment();

// The start-up wait: stops what still runs of this installation's servers (letting it end for at
// most `settle_ms`), starts both, then waits. True as soon as both programs run and accept
// connections, so that nothing started after it (the first page, the update check) meets a server
// still opening its port; false after the last attempt (the shell's error -4).
bool WaitForServers(Nginx& server, const StartupWaitTiming& timing = {});
// The wait alone, for a caller that stopped the leftovers and started the servers itself earlier,
// so that they came up while it did other work.
bool AwaitServers(Nginx& server, const StartupWaitTiming& timing = {});
