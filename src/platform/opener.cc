/*
 * Builds the argument vector for a desktop opener from the [platform] opener setting and starts it
 * without a shell. Either the caller reaps the process, or a detached thread waits for it. Exit
 * statuses are mapped into three outcomes.
 */
#include "platform/opener.h"

#include <thread>

#include "platform/ini_store.h"
#include "platform/process.h"

std::vector<std::string> OpenerCommand(const std::string& path, const IniFile& config) {
  std::string opener = config.readText("platform", "opener");
  std::vector<std::string> argv;
  size_t i = 0;
  // Splits at spaces and tabs with no quoting. For example, "gio open" gives {"gio", "open",
  // path}, so an argument that contains a blank cannot be given.
  while (i < opener.size()) {
    size_t start = opener.find_first_not_of(" \t", i);
    if (start == std::string::npos) break;
    size_t end = opener.find_first_of(" \t", start);
    if (end == std::string::npos) end = opener.size();
    argv.push_back(opener.substr(start, end - start));
    i = end;
  }
  // A missing, empty or all-blank setting falls back to xdg-open.
  if (argv.empty()) argv.push_back("xdg-open");
  argv.push_back(path);
  return argv;
}

pid_t StartOpener(const std::string& path, const IniFile& config) {
  pid_t pid = SpawnProcess(OpenerCommand(path, config));
  // Every failure to start is reported as -1, whatever negative or zero value came back.
  return pid > 0 ? pid : -1;
}

bool OpenWithDesktop(const std::string& path, const IniFile& config) {
  pid_t pid = StartOpener(path, config);
  if (pid <= 0) return false;
  // Openers may run as long as the document stays open; reap it in the background so the caller
  // never waits and no zombie is left.
  std::thread([pid] { WaitProcess(pid, -1); }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& path) { return OpenWithDesktop(path, IniFile()); }

OpenerExit ClassifyOpenerExit(int status) {
  if (status == 0) return OpenerExit::kDone;
  // 3 is the only status that means no application is associated. Negative statuses, as from a
  // signal, fall through to kFailed.
  if (status == 3) return OpenerExit::kNoProgram;
  return OpenerExit::kFailed;
}
