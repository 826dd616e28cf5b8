// End-to-end test support for the shell: a private installation with the real servers and demo
// exam, the shell process itself, and the few X requests a test needs (the X server itself is the
// shared VirtualDisplay).
// Everything started here is stopped by the destructors, whatever the outcome.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_store.h"
#include "platform/process.h"
#include "support/ports.h"
#include "support/virtual_display.h"
#include "test_support.h"

extern char** environ;

namespace shelltest {

namespace fs = std::filesystem;

// Runs argv and returns its standard output; *status gets the exit code (-1 when it failed).
inline std::string Capture(const std::vector<std::string>& argv, int* status = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while (rc == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipe_fds[0]);
  int wstatus = 0;
  if (rc == 0) waitpid(pid, &wstatus, 0);
  if (status != nullptr) *status = rc == 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}

// A private installation made by tools/install.sh from this build, with its own home, runtime
// folder and message-box log, and a configuration on free ports.
class Installation {
 public:
  Installation() {
    root_ = fs::temp_directory_path() /
            ("quizhost-shell-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::string build = QUIZHOST_BINARY_DIR;
    setenv("QUIZHOST_BUILD_DIR", build.c_str(), 1);
    ok_ = RunProcess({std::string(QUIZHOST_SOURCE_DIR) + "/tools/install.sh", dir().string()}, "", 120000) == 0 &&
          fs::exists(dir() / "quizhost");
    fs::copy_file(dir() / "conf/global.ini-dist", config_path());
    Set("server", "port", std::to_string(FreePort(11000, 20000)));
    Set("server", "php_port", std::to_string(FreePort(22000, 31000)));
    // The opener records what it was asked to open.
    std::ofstream(root_ / "opener.sh") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (root_ / "opened.txt").string()
                                       << "'\n";
    fs::permissions(root_ / "opener.sh", fs::perms::owner_all);
    Set("platform", "opener", (root_ / "opener.sh").string());
    fs::copy_file(fs::path(QUIZHOST_SOURCE_DIR) / "tests/fixtures/shell/shelltest.php",
                  dir() / "web/nginx/webroot/shelltest.php");
  }
  ~Installation() {
    KillLeftovers();
    fs::remove_all(root_);
  }

  bool ok() const { return ok_; }
  fs::path dir() const { return root_ / "install"; }
  fs::path config_path() const { return dir() / "conf/global.ini"; }
  fs::path home() const { return root_ / "home"; }
  fs::path boxes() const { return root_ / "boxes.log"; }
  fs::path opened() const { return root_ / "opened.txt"; }
  std::string AccessLog() const { return ReadFile(dir() / "web/nginx/logs/access.log"); }
  int CountInLog(const std::string& needle) const {
    std::string log = AccessLog();
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  int port() const { return ProfileReadInt(config_path().string(), "server", "port", 0); }

  void Set(const char* section, const char* key, const std::string& value) {
    ProfileWriteString(config_path().string(), section, key, value);
  }

  // Processes that run from this installation (servers included).
  std::vector<pid_t> Processes() const {
    std::vector<pid_t> found;
    std::string prefix = dir().string() + "/";
    for (const ProcessInfo& p : ListProcesses()) {
      if (p.pid == getpid()) continue;
      if (p.exe.rfind(prefix, 0) == 0 || p.cwd.rfind(prefix, 0) == 0) found.push_back(p.pid);
    }
    return found;
  }
  // The pid of this installation's process named `name`, 0 when none runs.
  pid_t ProcessNamed(const std::string& name) const {
    std::vector<pid_t> ours = Processes();
    for (const ProcessInfo& p : ListProcesses()) {
      if (ProcessHasName(p, name) && std::find(ours.begin(), ours.end(), p.pid) != ours.end()) return p.pid;
    }
    return 0;
  }
  void KillLeftovers() const {
    for (pid_t pid : Processes()) kill(pid, SIGKILL);
  }

  // The environment of the shell processes the test starts.
  void Export(const VirtualDisplay& display, const char* answer = "yes") const {
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("QUIZHOST_INSTALL_DIR");
    setenv("QUIZHOST_MESSAGE_BOX_LOG", boxes().c_str(), 1);
    setenv("QUIZHOST_MESSAGE_BOX_ANSWER", answer, 1);
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
  bool ok_ = false;
};

// One run of the installed shell.
class ShellProcess {
 public:
  explicit ShellProcess(const Installation& install)
      : pid_(SpawnProcess({(install.dir() / "quizhost").string()}, install.dir().string())) {}
  ~ShellProcess() { Stop(); }
  pid_t pid() const { return pid_; }
  bool Running() {
    if (pid_ <= 0) return false;
    if (!WaitProcess(pid_, 0, &exit_code_)) return true;
    pid_ = -1;
    ended_ = true;
    return false;
  }
  // Waits for the end; true with its exit code when it ended in time.
  bool WaitExit(int timeout_ms, int* code) {
    if (pid_ <= 0) return ended_ && (*code = exit_code_, true);
    if (!WaitProcess(pid_, timeout_ms, &exit_code_)) return false;
    pid_ = -1;
    ended_ = true;
    *code = exit_code_;
    return true;
  }
  // Asks the shell to end the way a session logout does, then makes sure it is gone.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitProcess(pid_, 15000, &exit_code_)) KillProcess(pid_);
    pid_ = -1;
    ended_ = true;
  }

 private:
  pid_t pid_;
  int exit_code_ = 0;
  bool ended_ = false;
};

// The main window's X id ("" when there is none); `visible` asks for a mapped one.
inline std::string FindMainWindow(bool visible = false) {
  std::vector<std::string> argv = {"xdotool", "search"};
  if (visible) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", "Corvanta"});
  std::string out = Capture(argv);
  return out.substr(0, out.find('\n'));
}

inline bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunProcess(args, "", 20000) == 0;
}

// What a window manager sends when the title bar's close button is pressed (WM_DELETE_WINDOW).
// Xlib is loaded at run time: GTK brings it into the process anyway.
inline bool SendCloseRequest(const std::string& window) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW);
  if (xlib == nullptr) return false;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  Display* display = open(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = atom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = send(display, event.xclient.window, False, NoEventMask, &event);
  flush(display);
  close_display(display);
  return sent != 0;
}

}  // namespace shelltest
