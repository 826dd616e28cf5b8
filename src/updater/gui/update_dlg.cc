/*
 * Builds and drives the updater window: a read-only log, a start button that launches the shell
 * program and quits, and a header-bar menu with an about box. DoModal arms a one-shot timer and
 * enters the GTK main loop. When the timer fires, RunUpdate raises the window and calls the shared
 * update routine synchronously, feeding its log lines, wait-cursor requests and extraction
 * failures back through hooks into AppendLog, SetBusy and ReportUnzipError. The running_ flag
 * keeps close requests from ending the main loop during that call. The start button becomes usable
 * only after a run that reports success.
 */
#include "updater/gui/update_dlg.h"

#include "common/fixed_texts.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/gui/message_box.h"
#include "common/text.h"
#include "platform/process.h"
#include "updater/run_update.h"

namespace {

constexpr guint kUpdateTimerMs = 1000;
constexpr char kProgramIcon[] = "system-software-update";
constexpr char kShellProgram[] = "quizhost";

// Window texts in the table use "&" for the mnemonic; GTK uses "_".
std::string GtkMnemonic(const char* utf8) {
  // Only the ampersand changes, byte by byte; for example "&About" becomes "_About".
  std::string text = utf8;
  for (char& c : text) {
    if (c == '&') c = '_';
  }
  return text;
}

}  // namespace

int ReportUnzipError(const UnzipReport& report, GtkWindow* owner) {
  // A report with code 0 returns before any box is shown; the result is 0 either way.
  if (report.error_code == 0) return 0;
  ShowMessageBox(owner, FormatUnzipError(report), "update", MessageBoxButtons::kOk);
  return 0;
}

void CAboutDlg::DoModal() {
  // gtk_dialog_run blocks until OK or close, and the widget is destroyed right after, so each call
  // builds a fresh box modal to owner_.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      FixedTextUtf8(TextId::kUpdaterAboutCaption), owner_,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      FixedTextUtf8(TextId::kUpdaterAboutOk), GTK_RESPONSE_OK, nullptr);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name(kProgramIcon, GTK_ICON_SIZE_DIALOG),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FixedTextUtf8(TextId::kUpdaterAboutText)), FALSE,
                     FALSE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);
  gtk_widget_show_all(dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

CupdateDlg::CupdateDlg() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The title is the name a second start looks for.
  gtk_window_set_title(GTK_WINDOW(window_), FixedTextUtf8(TextId::kUpdaterTitle));
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 360, 260);
  gtk_window_set_icon_name(GTK_WINDOW(window_), kProgramIcon);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // OnDelete returns TRUE in every case, so GTK never destroys the window by itself; only the
  // destructor does.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

  // The window menu's about entry lives in the title bar's menu.
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), FixedTextUtf8(TextId::kUpdaterTitle));
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* about =
      gtk_menu_item_new_with_mnemonic(GtkMnemonic(FixedTextUtf8(TextId::kUpdaterAboutEntry)).c_str());
  g_signal_connect(about, "activate", G_CALLBACK(OnAbout), this);
  // The separator comes before the about entry, so the popup shows a divider above it.
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), about);
  gtk_widget_show_all(menu);
  GtkWidget* menu_button = gtk_menu_button_new();
  gtk_button_set_image(GTK_BUTTON(menu_button),
                       gtk_image_new_from_icon_name(kProgramIcon, GTK_ICON_SIZE_MENU));
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(menu_button), menu);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header), menu_button);
  gtk_widget_show_all(header);
  gtk_window_set_titlebar(GTK_WINDOW(window_), header);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(column), 10);
  gtk_container_add(GTK_CONTAINER(window_), column);

  log_view_ = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(log_view_), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(log_view_), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(log_view_), GTK_WRAP_CHAR);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroller), log_view_);
  // The scroller expands and fills, so extra height goes to the log rather than to the button row.
  gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
  gtk_box_set_spacing(GTK_BOX(buttons), 8);
  cancel_button_ = gtk_button_new_with_label(FixedTextUtf8(TextId::kUpdaterCancel));
  start_button_ = gtk_button_new_with_label(FixedTextUtf8(TextId::kUpdaterStartProgram));
  g_signal_connect(cancel_button_, "clicked", G_CALLBACK(OnCancel), this);
  g_signal_connect(start_button_, "clicked", G_CALLBACK(OnStartProgram), this);
  gtk_container_add(GTK_CONTAINER(buttons), cancel_button_);
  gtk_container_add(GTK_CONTAINER(buttons), start_button_);
  gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);

  gtk_widget_show_all(column);
  gtk_widget_hide(cancel_button_);  // never shown; closing the window does its job
  // Stays disabled until RunUpdate sees a successful run.
  gtk_widget_set_sensitive(start_button_, FALSE);
}

CupdateDlg::~CupdateDlg() {
  // A pending timer is removed first so OnTimer cannot fire on a destroyed object; once the timer
  // has fired, timer_ is already 0.
  if (timer_ != 0) g_source_remove(timer_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void CupdateDlg::DoModal() {
  // The timer fires about a second after the main loop starts, so the window is shown before the
  // run begins.
  timer_ = g_timeout_add(kUpdateTimerMs, OnTimer, this);
  gtk_widget_show(window_);
  // Blocks until Close calls gtk_main_quit.
  gtk_main();
}

void CupdateDlg::Activate() {
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

gboolean CupdateDlg::OnTimer(gpointer self) {
  auto* dlg = static_cast<CupdateDlg*>(self);
  dlg->timer_ = 0;  // the run happens once
  dlg->RunUpdate();
  // G_SOURCE_REMOVE makes the timer one-shot, which matches clearing timer_ above, so the
  // destructor does not remove it a second time.
  return G_SOURCE_REMOVE;
}

void CupdateDlg::RunUpdate() {
  Activate();
  running_ = true;
  UpdateRunHooks hooks;
  // The hooks capture this and are called only inside ::RunUpdate, while the dialog is alive.
  hooks.append_log = [this](const std::string& line) { AppendLog(line); };
  hooks.report_unzip_error = [this](const UnzipReport& report) {
    return ReportUnzipError(report, GTK_WINDOW(window_));
  };
  hooks.set_busy = [this](bool busy) { SetBusy(busy); };
  // The global qualifier is needed; unqualified, the name would resolve to this member.
  bool done = ::RunUpdate(hooks);
  running_ = false;
  // On failure the start button stays disabled, so closing the window is the way out and the log
  // stays readable.
  if (done) {
    gtk_widget_set_sensitive(start_button_, TRUE);
    gtk_widget_set_sensitive(cancel_button_, TRUE);
  }
}

void CupdateDlg::AppendLog(const std::string& gbk_text) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(log_view_));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  // Log lines arrive in GBK and are converted to UTF-8 for the text buffer.
  gtk_text_buffer_insert(buffer, &end, GbkToUtf8(gbk_text).c_str(), -1);
  gtk_text_buffer_get_end_iter(buffer, &end);
  // A temporary mark at the new end is scrolled into view and then deleted, so marks do not pile
  // up across calls.
  GtkTextMark* mark = gtk_text_buffer_create_mark(buffer, nullptr, &end, FALSE);
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(log_view_), mark);
  gtk_text_buffer_delete_mark(buffer, mark);
}

void CupdateDlg::SetBusy(bool busy) {
  GdkWindow* surface = gtk_widget_get_window(window_);
  // Before the window is realized there is no GdkWindow, so the call does nothing.
  if (surface == nullptr) return;
  // When busy is false, a null cursor is set, which returns the window to its default cursor.
  GdkCursor* cursor = busy ? gdk_cursor_new_from_name(gdk_window_get_display(surface), "wait") : nullptr;
  gdk_window_set_cursor(surface, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
  // The flush sends the change to the display now, because the synchronous run does not return to
  // the main loop until it ends.
  gdk_display_flush(gdk_window_get_display(surface));
}

// Ends the gtk_main started in DoModal; the window itself is destroyed later by the destructor.
void CupdateDlg::Close() { gtk_main_quit(); }

void CupdateDlg::OnCancel(GtkButton*, gpointer self) { static_cast<CupdateDlg*>(self)->Close(); }

void CupdateDlg::OnStartProgram(GtkButton*, gpointer self) {
  // The shell program's path is built from the installation folder, which is also passed to
  // SpawnProcess. The updater closes right after spawning, without waiting.
  std::string install_dir = InstallDir();
  SpawnProcess({install_dir + "/" + kShellProgram}, install_dir);
  static_cast<CupdateDlg*>(self)->Close();
}

void CupdateDlg::OnAbout(GtkMenuItem*, gpointer self) {
  auto* dlg = static_cast<CupdateDlg*>(self);
  // The about box is modal to the main window and is built anew for each click.
  CAboutDlg(GTK_WINDOW(dlg->window_)).DoModal();
}

gboolean CupdateDlg::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* dlg = static_cast<CupdateDlg*>(self);
  // The run is synchronous, so a close request can only arrive from a message box shown during it;
  // the window stays until the run has finished.
  if (dlg->running_) return TRUE;
  // Outside a run, a close request ends the main loop; returning TRUE still leaves destroying the
  // window to the destructor.
  dlg->Close();
  return TRUE;
}
