/*
 * Wraps a WebKitGTK view for the main window. Create injects kLinkReporter into every frame and
 * registers a script message channel for it. It connects the policy, load-failed and load-changed
 * signals, which forward to the handlers set by the window. Addresses cross the boundary as GBK:
 * they are converted from UTF-8 on the way in and back to UTF-8 for loads. The policy handler
 * reports ordinary navigations and the script channel reports javascript: ones, so each address
 * reaches before_navigate2_ from one path only.
 */
#include "shell/gui/explorer.h"

#include "common/text.h"
#include "platform/code_page.h"
#include "shell/main_window_rules.h"

namespace {

// The same name appears in the signal detail, the registration and the script's messageHandlers
// lookup; all three must match.
constexpr char kMessageHandler[] = "quizhostNavigate";

// Reports the javascript: address of every link about to be followed, from the capture phase so
// that no page handler can hide it. getAttribute gives the address as written (a.href would
// percent-encode non-ASCII text); blanks around it are dropped as the address parser does.
constexpr char kLinkReporter[] = R"JS(
(function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quizhostNavigate;
  if (!channel) return;
  window.addEventListener('click', function (event) {
    var node = event.target;
    while (node && node.nodeType !== 1) node = node.parentNode;
    var link = node && node.closest ? node.closest('a[href], area[href]') : null;
    if (!link) return;
    var address = String(link.getAttribute('href')).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
    if (/^javascript:/i.test(address)) {
      try { channel.postMessage(address); } catch (e) {}
    }
  }, true);
})();
)JS";

}  // namespace

GtkWidget* CExplorer1::Create() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start in every frame, so the capturing click listener is in place before
  // the page's own scripts run.
  WebKitUserScript* script = webkit_user_script_new(
      kLinkReporter, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  // Drops this function's reference to the content manager after the view has been created with
  // it.
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  return GTK_WIDGET(view_);
}

void CExplorer1::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* explorer = static_cast<CExplorer1*>(self);
  // load-changed fires for every load; only a finished load with the handler still set goes on.
  if (event != WEBKIT_LOAD_FINISHED || !explorer->first_load_finished_) return;
  auto handler = std::move(explorer->first_load_finished_);
  // Moved out and explicitly nulled before the call, because a moved-from std::function is not
  // guaranteed to be empty. The handler could also start another load.
  explorer->first_load_finished_ = nullptr;
  handler();
}

void CExplorer1::Navigate(const std::string& address_gbk) {
  // WebKit takes UTF-8, so the GBK address is converted back.
  webkit_web_view_load_uri(view_, GbkToUtf8(address_gbk).c_str());
}

void CExplorer1::Navigate2(const std::string& address_gbk) { Navigate(address_gbk); }

void CExplorer1::RegisterAsDropTarget(bool enabled) {
  if (!enabled) gtk_drag_dest_unset(GTK_WIDGET(view_));
}

gboolean CExplorer1::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  // Other decision types, such as responses and new windows, get WebKit's default handling by
  // returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* explorer = static_cast<CExplorer1*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = Utf8ToGbk(uri != nullptr ? uri : "");
  // javascript: addresses arrive through the link reporter; never twice.
  if (explorer->before_navigate2_ && !IsScriptAddress(address)) explorer->before_navigate2_(address);
  webkit_policy_decision_use(decision);
  // Using the decision and returning TRUE allows every navigation action.
  return TRUE;
}

void CExplorer1::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer self) {
  auto* explorer = static_cast<CExplorer1*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A message that is not a string is ignored. Only javascript: addresses pass the IsScriptAddress
  // test below.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string address = Utf8ToGbk(text != nullptr ? text : "");
  g_free(text);
  if (explorer->before_navigate2_ && IsScriptAddress(address)) explorer->before_navigate2_(address);
}

gboolean CExplorer1::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                  gpointer self) {
  auto* explorer = static_cast<CExplorer1*>(self);
  // A null failing URI, a missing handler or a handler returning false leaves the browser's error
  // page in place.
  if (explorer->navigate_error_ && failing_uri != nullptr && explorer->navigate_error_(Utf8ToGbk(failing_uri))) {
    return TRUE;
  }
  return FALSE;  // the browser's own error page
}
