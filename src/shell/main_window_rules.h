// What the main window decides without the window toolkit: its addresses, the right-button rule,
// the navigation-error rule and which addresses the page script may report.
#pragma once

#include <string>

#include "webserver/port_setup.h"

class IniFile;

inline constexpr int kWindowHeight = 700;

// The main window's view of the configuration, read once when the window is set up.
struct MainWindowSettings {
  int port = kDefaultWebPort;
  std::string base_address;  // "http://127.0.0.1:<port>/"
  std::string index;         // [server] index, at most 31 bytes
  std::string command_path;  // [server] check_url
};

// A missing configuration file leaves index and command path empty and the port at 10000.
MainWindowSettings ReadMainWindowSettings(const IniFile& config);

std::string BaseAddress(int port);
// base + index + "/height/700".
std::string StartAddress(const MainWindowSettings& settings);

// The right button works only while [hook] rbt holds the unlock value of the build; the key is read
// at every press, and a missing configuration file blocks it.
bool RightButtonAllowed(const IniFile& config);

// The online login endpoint whose failure is redirected to the local error page.
std::string LoginEndpoint();

// Where to go when loading `failing_address` failed: base address + [server] errorurl when the
// address is exactly the login endpoint, otherwise "" (the browser shows its own error page).
std::string NavigateErrorTarget(const std::string& failing_address, const std::string& base_address,
                                const IniFile& config);

// The page script reports the javascript: addresses that links are about to run; only those are
// accepted from it (every other address comes from the browser's own navigation decision).
bool IsScriptAddress(const std::string& address);
