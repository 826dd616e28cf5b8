// The embedded browser: a WebKitGTK view with the calls and events the main window relies on.
// BeforeNavigate2 is raised for every navigation the view decides on, frames included, and for the
// javascript: addresses that links run (reported by a script injected into every frame, because
// WebKit runs those without a navigation decision). Navigations are never refused.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

class CExplorer1 {
 public:
  // Addresses are handed over in GBK, the system's code page.
  using AddressHandler = std::function<void(const std::string& address_gbk)>;
  // Returns true when it has navigated elsewhere, so that the browser's own error page, whose load
  // would replace that navigation, is not shown.
  using ErrorHandler = std::function<bool(const std::string& failing_address_gbk)>;

  CExplorer1() = default;
  CExplorer1(const CExplorer1&) = delete;
  CExplorer1& operator=(const CExplorer1&) = delete;

  // Creates the view; it belongs to the container it is added to.
  GtkWidget* Create();
  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  void Navigate(const std::string& address_gbk);
  void Navigate2(const std::string& address_gbk);
  // False: files and links dropped on the view do not navigate.
  void RegisterAsDropTarget(bool enabled);

  void set_before_navigate2(AddressHandler handler) { before_navigate2_ = std::move(handler); }
  void set_navigate_error(ErrorHandler handler) { navigate_error_ = std::move(handler); }
  // Runs once, when the view's first load has finished (or failed).
  void set_first_load_finished(std::function<void()> handler) { first_load_finished_ = std::move(handler); }

 private:
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                               GError* error, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  WebKitWebView* view_ = nullptr;
  AddressHandler before_navigate2_;
  ErrorHandler navigate_error_;
  std::function<void()> first_load_finished_;
};
