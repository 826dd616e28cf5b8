/*
 * Derives the main window's addresses and decisions from the INI configuration and the build
 * settings. ReadMainWindowSettings reads [server] once, while RightButtonAllowed and
 * NavigateErrorTarget read the configuration at each call.
 */
#include "shell/main_window_rules.h"

#include <cstdlib>

#include "build_settings.h"
#include "platform/ini_store.h"
#include "common/text.h"

MainWindowSettings ReadMainWindowSettings(const IniFile& config) {
  MainWindowSettings settings;
  if (config.exists()) {
    int port = INI_ABSENT;
    config.readInt("server", "port", &port);
    // INI_ABSENT marks a missing key, so an absent port keeps the default.
    if (port != INI_ABSENT) settings.port = port;
    // The read is bounded by kIniIndexBuffer, so longer values come back cut.
    settings.index = config.readText("server", "index", kIniIndexBuffer);
    settings.command_path = config.readText("server", "check_url");
  }
  // Computed even without a configuration file, from the default port.
  settings.base_address = BaseAddress(settings.port);
  return settings;
}

std::string BaseAddress(int port) { return "http://127.0.0.1" + StrPrintf(":%d/", port); }

std::string StartAddress(const MainWindowSettings& settings) {
  return settings.base_address + settings.index + "/height/" + std::to_string(kWindowHeight);
}

bool RightButtonAllowed(const IniFile& config) {
  if (!config.exists()) return false;
  int rbt = INI_ABSENT;
  config.readInt("hook", "rbt", &rbt);
  // The unlock value is a build-time string compared as a number.
  return rbt != INI_ABSENT && rbt == std::atoi(QUIZHOST_RBT_UNLOCK);
}

std::string LoginEndpoint() {
  std::string portal = QUIZHOST_LOGIN_URL;
  while (!portal.empty() && portal.back() == '/') portal.pop_back();
  return portal + "/mkauth/loginapi.php";
}

std::string NavigateErrorTarget(const std::string& failing_address, const std::string& base_address,
                                const IniFile& config) {
  if (failing_address != LoginEndpoint()) return "";
  return base_address + config.readText("server", "errorurl");
}

bool IsScriptAddress(const std::string& address) {
  static constexpr std::string_view kScheme = "javascript:";
  // The prefix comparison ignores case, and the size check keeps substr within the address.
  return address.size() >= kScheme.size() &&
         GbkEqualsNoCase(std::string_view(address).substr(0, kScheme.size()), kScheme);
}
