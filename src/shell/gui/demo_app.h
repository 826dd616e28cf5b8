// The shell's application object: start-up in its fixed order, the main window run to its end, and
// the clean-up that stops the local web server. Every start-up failure ends the process through one
// fatal exit (message box, servers stopped, exit code -1).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ini_store.h"
#include "shell/gui/update_ready.h"
#include "shell/gui/wzd_splash.h"
#include "platform/single_instance.h"
#include "update_client/update_handover.h"
#include "webserver/nginx.h"

class CDemoDlg;

// Exit code of a start-up failure; the process status reads 255.
inline constexpr int kFatalExitCode = -1;
// How long the clean-up waits at most for the stopped servers to end.
inline constexpr int kServerStopWaitMs = 1000;
// The file inside the installation folder whose lock the running shell holds.
inline constexpr char kInstanceLockFile[] = "quizhost.lock";

class CDemoApp {
 public:
  CDemoApp();
  ~CDemoApp();
  CDemoApp(const CDemoApp&) = delete;
  CDemoApp& operator=(const CDemoApp&) = delete;

  // Runs the start-up sequence and the main window; returns the process's exit code.
  int InitInstance();

  const std::string& version() const { return version_; }
  const std::string& download_folder() const { return download_folder_; }

 private:
  // Shows `message_gbk` (after closing the splash when `close_splash`), cleans up and ends the
  // process with kFatalExitCode.
  [[noreturn]] void FatalError(const std::string& message_gbk, bool close_splash);
  void CleanUp();
  void WatchInstanceSocket();

  std::unique_ptr<Nginx> server_;
  std::unique_ptr<IniFile> config_;
  InstanceListener instance_;
  InstallationLock installation_lock_;
  bool server_ready_ = true;
  std::string version_;
  std::string download_folder_;
  CWzdSplash splash_;
  CDemoDlg* main_window_ = nullptr;
  MainThreadCall update_ready_;  // the update worker's message, run on the main thread
  unsigned instance_watch_ = 0;
  std::string bookmarks_file_;
  std::vector<std::string> bookmarks_;  // the drive bookmarks this run added, removed at the end
  bool cleaned_up_ = false;
};
