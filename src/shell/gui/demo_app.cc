#include "shell/gui/demo_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "common/fixed_texts.h"
#include "platform/file_system.h"
#include "platform/gui/message_box.h"
#include "platform/log.h"
#include "shell/gui/demo_dlg.h"
#include "shell/drive_bookmarks.h"
#include "shell/working_folders.h"
#include "update_client/update_handover.h"
#include "webserver/port_setup.h"

CDemoApp::CDemoApp() : server_(std::make_unique<Nginx>()), config_(std::make_unique<IniFile>()) {
  if (config_->exists()) version_ = config_->readText("version", "version");
  download_folder_ = DownloadFolder(*config_);
  server_ready_ = true;
}

CDemoApp::~CDemoApp() {
  CleanUp();
}

int CDemoApp::InitInstance() {
  const std::string& title = FixedText(TextId::kMainWindowTitle);
  // Another copy is running: bring it to the front and end at once, touching nothing.
  if (ActivateRunningInstance(title)) {
    std::fflush(nullptr);
    _exit(0);
  }
  // Another copy runs on this installation with another runtime folder: the same, through the
  // socket it recorded. Without this, both would pick ports and kill each other's servers.
  const std::string lock_path = InstallDir() + "/" + kInstanceLockFile;
  switch (installation_lock_.acquire(lock_path)) {
    case InstallationLock::kHeldElsewhere:
      ActivateInstanceAt(InstallationLock::HolderSocket(lock_path));
      std::fflush(nullptr);
      _exit(0);
    case InstallationLock::kUnavailable:
      LogLine("installation lock unavailable; running without it");
      break;
    case InstallationLock::kAcquired:
      break;
  }
  if (instance_.listen(title)) {
    installation_lock_.recordSocket(InstanceSocketPath(title));
  } else {
    LogLine("single-instance socket unavailable; running without it");
  }

  // The servers are started before the splash is drawn, so that they come up while the window
  // system draws it; what goes wrong on the way is reported once the splash is up, as before.
  const bool config_missing = config_->status() == kConfigMissing;
  const StartupWaitTiming server_timing = StartupWaitTimingFromEnvironment();
  std::string port_failure;
  if (!config_missing) {
    // Servers of this installation left by a run that did not end normally hold its ports: they go
    // before the ports are chosen (no other shell runs here, the lock says so).
    server_->stopLeftovers();
    PortSetup(*config_, server_ready_, [&port_failure](int, const std::string& message) { port_failure = message; });
    if (server_ready_) server_->start();
  }
  splash_.Show(InstallDir() + "/" + kSplashPicture);

  if (config_missing) FatalError(FixedText(TextId::kStartupConfigMissing), true);
  // A missing server folder is reported by PortSetup itself; the splash stays up for it.
  if (!port_failure.empty()) FatalError(port_failure, false);
  if (!server_ready_) FatalError(FixedText(TextId::kStartupPortsBusy), true);
  if (!AwaitServers(*server_, server_timing)) FatalError(FixedText(TextId::kStartupServerNotStarted), true);

  CreateWorkingFolders(*config_, download_folder_);
  bookmarks_file_ = GtkBookmarksFile();
  bookmarks_ = AddBookmarks(bookmarks_file_, DriveBookmarkLines(*config_));
  // The editor starts while the candidate reads the first question: its office once the start page
  // is up, so that the office's start does not hold up the browser's.
  editor_.start(*config_);
  PrepareUpdaterAndStartCheck(version_, download_folder_, [this] { update_ready_.Run(); });

  CDemoDlg dialog([this] { server_->watchdogStep(); }, &splash_, [this] { editor_.pageShown(); },
                  [this](std::function<void()> open) { editor_.beforeOpening(std::move(open)); });
  main_window_ = &dialog;
  WatchInstanceSocket();
  update_ready_.SetHandler([&dialog] { dialog.HandleUpdateReady(); });
  // Asked to end from outside (logout of the session, Ctrl+C in a terminal): leave like the quit
  // message does, so that the servers are stopped.
  guint signal_sources[3];
  int signals[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    signal_sources[i] = g_unix_signal_add(
        signals[i], [](gpointer dlg) -> gboolean {
          static_cast<CDemoDlg*>(dlg)->Quit();
          return G_SOURCE_CONTINUE;
        }, &dialog);
  }
  dialog.DoModal();
  for (guint source : signal_sources) g_source_remove(source);
  update_ready_.Close();
  if (instance_watch_ != 0) g_source_remove(instance_watch_);
  instance_watch_ = 0;
  main_window_ = nullptr;
  splash_.Destroy();
  // Now, not from the exit handlers: the editor's warm-up thread must be joined while the libraries
  // it uses are still intact.
  CleanUp();
  return 0;
}

void CDemoApp::WatchInstanceSocket() {
  if (instance_.fd() < 0) return;
  GIOChannel* channel = g_io_channel_unix_new(instance_.fd());
  instance_watch_ = g_io_add_watch(
      channel, G_IO_IN,
      [](GIOChannel*, GIOCondition, gpointer self) -> gboolean {
        auto* app = static_cast<CDemoApp*>(self);
        if (app->instance_.acceptActivation() && app->main_window_ != nullptr) {
          app->main_window_->ActivateInstance();
        }
        return G_SOURCE_CONTINUE;
      },
      this);
  g_io_channel_unref(channel);
}

void CDemoApp::FatalError(const std::string& message_gbk, bool close_splash) {
  if (close_splash) splash_.Destroy();
  ShowMessageBox(nullptr, message_gbk, FixedText(TextId::kMainWindowTitle), MessageBoxButtons::kOk);
  CleanUp();
  std::fflush(nullptr);
  _exit(kFatalExitCode);
}

void CDemoApp::CleanUp() {
  if (cleaned_up_) return;
  cleaned_up_ = true;
  update_ready_.Close();
  RemoveBookmarks(bookmarks_file_, bookmarks_);
  bookmarks_.clear();
  editor_.stopIfIdle();
  // The killed servers get a moment to end and release their ports and files; only as long as
  // they take, and not at all when none ran.
  if (server_ && server_->stop() > 0) server_->waitStopped(kServerStopWaitMs);
  server_.reset();
  config_.reset();
  instance_.close();
  installation_lock_.release();
}
