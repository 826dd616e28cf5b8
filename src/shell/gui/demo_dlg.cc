/*
 * Runs the main window. DoModal builds a GTK window around the browser view, wires the browser's
 * handlers and the key, mouse and close signals, then starts the watchdog and splash timers in
 * OnInitDialog and runs gtk_main until Quit. Each navigation goes to NavigationBridge, which can
 * open a working file through the editor gate or run an exam command. Closing asks first; a yes
 * sends a logout request to the local server.
 */
#include "shell/gui/demo_dlg.h"

#include "common/fixed_texts.h"
#include "platform/file_system.h"
#include "platform/gui/message_box.h"
#include "exam/exam_command.h"
#include "platform/http_client.h"
#include "exam/task_runner.h"
#include "graders/criteria.h"
#include "shell/gui/opener_watch.h"
#include "shell/gui/wzd_splash.h"
#include "shell/navigation_bridge.h"
#include "update_client/update_handover.h"

// settings_ reads config_, which is declared before settings_ and so is already constructed here.
CDemoDlg::CDemoDlg(std::function<void()> watchdog, CWzdSplash* splash, std::function<void()> start_page_shown,
                   EditorGate editor_gate)
    : settings_(ReadMainWindowSettings(config_)),
      watchdog_(std::move(watchdog)),
      splash_(splash),
      start_page_shown_(std::move(start_page_shown)),
      editor_gate_(std::move(editor_gate)) {}

// The timer sources hold `this`, so they are removed before the object goes. Destroying a window
// that still exists emits "destroy"; OnDestroy then clears window_ and calls Quit, which does
// nothing once running_ is false.
CDemoDlg::~CDemoDlg() {
  if (watchdog_source_ != 0) g_source_remove(watchdog_source_);
  if (splash_source_ != 0) g_source_remove(splash_source_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void CDemoDlg::DoModal() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), FixedTextUtf8(TextId::kMainWindowTitle));
  gtk_window_set_icon_from_file(GTK_WINDOW(window_), (InstallDir() + "/" + kWindowIcon).c_str(), nullptr);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), kMainWindowWidth, kMainWindowHeight);
  // OnDeleteEvent's TRUE keeps the window open when the candidate answers no.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  // Before the window hands keys to the page.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(OnKey), this);

  // The view is sized to the fixed window, and its mouse handlers are connected before it goes
  // into the window.
  GtkWidget* view = browser_.Create();
  gtk_widget_set_size_request(view, kMainWindowWidth, kMainWindowHeight);
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), this);
  browser_.set_before_navigate2([this](const std::string& address) { OnBeforeNavigate2(address); });
  browser_.set_navigate_error([this](const std::string& address) { return OnNavigateError(address); });
  // The browser calls this once, after the first load finishes.
  browser_.set_first_load_finished(std::move(start_page_shown_));
  gtk_container_add(GTK_CONTAINER(window_), view);

  // The timers and the start page request are set up before gtk_main, so they are dispatched as
  // soon as the loop runs.
  OnInitDialog();
  // running_ lets Quit call gtk_main_quit only while this loop runs.
  running_ = true;
  gtk_main();
  running_ = false;
}

void CDemoDlg::OnInitDialog() {
  gtk_window_move(GTK_WINDOW(window_), 0, 0);
  gtk_widget_show_all(window_);
  watchdog_source_ = g_timeout_add(kWatchdogPeriodMs, OnTimer, this);
  browser_.RegisterAsDropTarget(false);
  browser_.Navigate2(StartAddress(settings_));
  // The splash goes one second after the start page was requested, whether or not the page has
  // loaded by then.
  splash_source_ = g_timeout_add(1000, OnSplashTimer, this);
}

void CDemoDlg::OnBeforeNavigate2(const std::string& address) {
  NavigationActions actions;
  // The working file opens in the candidate's editor; a failure to open it is shown in the window.
  actions.open_file = [this](const std::string& argument) {
    // argument is copied into the inner lambda because the gate may run it after this reference
    // has gone.
    editor_gate_([this, argument] { OpenWorkingFile(GetWebRootFolder(), argument, config_, window()); });
  };
  // The command goes out with the configured port.
  actions.exam_command = [this](const std::string& command) { ExamCommand(command, config_, settings_.port); };
  NavigationBridge(address, settings_.base_address, settings_.command_path, actions);
}

// An empty target returns false, and the browser shows its own error page.
bool CDemoDlg::OnNavigateError(const std::string& address) {
  std::string target = NavigateErrorTarget(address, settings_.base_address, config_);
  if (target.empty()) return false;
  browser_.Navigate(target);
  return true;
}

bool CDemoDlg::OnClose() {
  const std::string& title = FixedText(TextId::kMainWindowTitle);
  // A no re-presents the window and refuses the close, so delete-event keeps it.
  if (!ShowMessageBox(window(), FixedText(TextId::kConfirmExit), title, MessageBoxButtons::kYesNo)) {
    ActivateInstance();
    return false;
  }
  // Logs out through the local server before the loop ends. A true result lets GTK destroy the
  // window, and OnDestroy's second Quit then has no effect.
  HttpGet("127.0.0.1", settings_.port, "logout.php");
  Quit();
  return true;
}

// Calling it twice is harmless, because running_ is false after the first call.
void CDemoDlg::Quit() {
  if (running_) gtk_main_quit();
  running_ = false;
}

void CDemoDlg::ActivateInstance() {
  if (window_ == nullptr) return;
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

// OnUpdateReady asks through the given yes/no box; a true result means the updater was started,
// and the window quits without asking.
void CDemoDlg::HandleUpdateReady() {
  bool quit = OnUpdateReady([this](const std::string& text, const std::string& caption) {
    return ShowMessageBox(window(), text, caption, MessageBoxButtons::kYesNo);
  });
  if (quit) Quit();
}

gboolean CDemoDlg::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<CDemoDlg*>(self)->OnClose() ? FALSE : TRUE;
}

// window_ is cleared first, so the destructor does not destroy the same window again.
void CDemoDlg::OnDestroy(GtkWidget*, gpointer self) {
  auto* dlg = static_cast<CDemoDlg*>(self);
  dlg->window_ = nullptr;
  dlg->Quit();
}

gboolean CDemoDlg::OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  // F5 would reload the exam page: swallowed, pressed or released. Backspace, Enter and every other
  // key take their normal way to the page.
  return event->keyval == GDK_KEY_F5 ? TRUE : FALSE;
}

gboolean CDemoDlg::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Only the secondary button is filtered; other buttons reach the page.
  if (event->button != GDK_BUTTON_SECONDARY) return FALSE;
  return RightButtonAllowed(static_cast<CDemoDlg*>(self)->config_) ? FALSE : TRUE;
}

gboolean CDemoDlg::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                 gpointer self) {
  // The menu key opens the menu without a button press; the same rule holds.
  return RightButtonAllowed(static_cast<CDemoDlg*>(self)->config_) ? FALSE : TRUE;
}

// Returning G_SOURCE_CONTINUE keeps the source alive until the destructor removes it.
gboolean CDemoDlg::OnTimer(gpointer self) {
  auto* dlg = static_cast<CDemoDlg*>(self);
  if (dlg->watchdog_) dlg->watchdog_();
  return G_SOURCE_CONTINUE;
}

gboolean CDemoDlg::OnSplashTimer(gpointer self) {
  auto* dlg = static_cast<CDemoDlg*>(self);
  // Cleared before the source ends, so the destructor does not remove a source that no longer
  // exists.
  dlg->splash_source_ = 0;
  if (dlg->splash_ != nullptr) dlg->splash_->Destroy();
  return G_SOURCE_REMOVE;
}
