// Port selection before the local web server starts: a free TCP port for nginx and one for php-cgi,
// remembered in the configuration and handed to nginx through two one-line fragments that its
// configuration includes.
#pragma once

#include <functional>
#include <string>

#include "platform/ini_store.h"

// Start-up error raised here (the shell owns the others).
inline constexpr int kErrorServerFolderMissing = -3;

// Ports tried when [server] port / php_port are absent, and the width of each scanned range.
inline constexpr int kDefaultWebPort = 10000;
inline constexpr int kDefaultPhpPort = 30001;
inline constexpr int kPortRangeWidth = 200;

// Whether an IPv4 TCP socket can be bound to `port` on all local addresses (the socket is closed
// again at once).
bool IsPortFree(int port);

// Whether something accepts a TCP connection on 127.0.0.1:`port` now (the connection is closed at
// once, before anything is sent).
bool PortAccepts(int port);

// The shell's message box and fatal exit. PortSetup hands it the start-up error code and the message
// (GBK) to show; the shell shows it, stops the servers and ends the process with exit code -1. When
// the handler returns (as in tests), PortSetup returns at once without doing anything further.
using StartupFailureHandler = std::function<void(int error_code, const std::string& message_gbk)>;

// The folder that receives port.conf, listen.conf and php_port.conf:
// InstallDir + "/" + [webserver] path + "/" + [webserver] webserver + "/conf/" (trailing "/").
std::string ServerConfFolder(const IniFile& config);

// Chooses the web and FastCGI ports, writes [server] port / php_port when the chosen port differs
// from the first one tried, and writes the fragments: port.conf ("listen\t<port>;"), listen.conf
// ("listen\t127.0.0.1:<port>;", the one nginx includes, so that it listens on loopback only) and
// php_port.conf. Clears `server_ready` when no port is free in
// a range; reports a missing configuration folder through `on_failure` with error -3.
void PortSetup(IniFile& config, bool& server_ready, const StartupFailureHandler& on_failure);
