// The updater's window: a log of the run, "启动程序" once the update is done, and the about box.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "archive/info_zip.h"

// Shows one extraction failure as "Zip error %d:\n%s" in a message box with an OK button; a report
// with code 0 shows nothing. Returns 0.
int ReportUnzipError(const UnzipReport& report, GtkWindow* owner = nullptr);

class CAboutDlg {
 public:
  explicit CAboutDlg(GtkWindow* owner) : owner_(owner) {}
  void DoModal();

 private:
  GtkWindow* owner_;
};

class CupdateDlg {
 public:
  CupdateDlg();
  ~CupdateDlg();
  CupdateDlg(const CupdateDlg&) = delete;
  CupdateDlg& operator=(const CupdateDlg&) = delete;

  // Shows the window and runs until it closes.
  void DoModal();
  // A second start asked for the window: restore it and bring it to the front.
  void Activate();
  GtkWindow* window() const { return GTK_WINDOW(window_); }

 private:
  static gboolean OnTimer(gpointer self);
  static void OnCancel(GtkButton*, gpointer self);
  static void OnStartProgram(GtkButton*, gpointer self);
  static void OnAbout(GtkMenuItem*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

  void RunUpdate();
  void AppendLog(const std::string& gbk_text);
  void SetBusy(bool busy);
  void Close();

  GtkWidget* window_ = nullptr;
  GtkWidget* log_view_ = nullptr;
  GtkWidget* cancel_button_ = nullptr;  // 1002
  GtkWidget* start_button_ = nullptr;   // 1003
  guint timer_ = 0;                     // 1125
  bool running_ = false;
};
