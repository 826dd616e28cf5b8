// The main window: a fixed 1000 x 700 window at the top-left corner, filled by the embedded browser
// showing the local exam application. It keeps the servers alive (watchdog every second), blocks
// reload and the right button, routes every navigation to the navigation bridge, asks before closing
// and logs the candidate out.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/ini_store.h"
#include "shell/gui/explorer.h"
#include "shell/main_window_rules.h"

class CWzdSplash;

inline constexpr int kWatchdogTimer = 1127;  // the timer's identifier, kept for the record
inline constexpr int kWatchdogPeriodMs = 1000;
inline constexpr int kMainWindowWidth = 1000;
inline constexpr int kMainWindowHeight = 700;
inline constexpr char kWindowIcon[] = "res/quizhost.png";  // below the installation folder

class CDemoDlg {
 public:
  // Runs `open` once the editor can take a file (see CandidateEditor::beforeOpening).
  using EditorGate = std::function<void(std::function<void()> open)>;
  // `watchdog` runs every second while the window exists; `splash` is destroyed one second after
  // the start page was requested (may be null); `start_page_shown` runs once the start page has
  // loaded (or failed to); a working file is opened through `editor_gate`.
  CDemoDlg(std::function<void()> watchdog, CWzdSplash* splash, std::function<void()> start_page_shown,
           EditorGate editor_gate);
  ~CDemoDlg();
  CDemoDlg(const CDemoDlg&) = delete;
  CDemoDlg& operator=(const CDemoDlg&) = delete;

  // Creates the window, loads the start page and runs until the window has closed or the shell
  // was told to quit.
  void DoModal();

  // Message 1126: restore the window and bring it to the front.
  void ActivateInstance();
  // The update-ready message: ask, and quit when the updater was started.
  void HandleUpdateReady();
  // Ends the window's run without asking (the quit message); the caller's clean-up follows.
  void Quit();

  GtkWindow* window() const { return GTK_WINDOW(window_); }

 private:
  void OnInitDialog();
  void OnBeforeNavigate2(const std::string& address);
  bool OnNavigateError(const std::string& address);
  bool OnClose();

  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean OnTimer(gpointer self);
  static gboolean OnSplashTimer(gpointer self);

  IniFile config_;
  MainWindowSettings settings_;
  CExplorer1 browser_;
  std::function<void()> watchdog_;
  CWzdSplash* splash_;
  std::function<void()> start_page_shown_;
  EditorGate editor_gate_;
  GtkWidget* window_ = nullptr;
  guint watchdog_source_ = 0;
  guint splash_source_ = 0;
  bool running_ = false;
};
