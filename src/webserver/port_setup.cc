#include "webserver/port_setup.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"

namespace {

// SO_REUSEADDR mirrors what nginx and php-cgi do when they bind: a port whose only traces are
// connections in TIME_WAIT from an earlier run counts as free (they can listen there), while a port
// with a listening or exclusively bound socket still counts as busy.
bool BindTest(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Creates or truncates `path` and writes exactly `bytes`. Failures are not reported: nginx then
// keeps the fragment of an earlier run, or fails to start and the start-up wait reports it.
void WriteFragment(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

int ReadIntOr(const IniFile& config, const char* key, int fallback) {
  int value = INI_ABSENT;
  config.readInt("server", key, &value);
  return value == INI_ABSENT ? fallback : value;
}

// First free port in first..last (inclusive), or -1. Written with a wider counter so that a range
// ending at INT_MAX terminates.
int FirstFreePort(int first, int last) {
  for (long long port = first; port <= last; ++port) {
    if (port < 1 || port > 65535) continue;
    if (IsPortFree(static_cast<int>(port))) return static_cast<int>(port);
  }
  return -1;
}

}  // namespace

bool IsPortFree(int port) { return port >= 1 && port <= 65535 && BindTest(port); }

bool PortAccepts(int port) {
  if (port < 1 || port > 65535) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  close(fd);
  return rc == 0;
}

std::string ServerConfFolder(const IniFile& config) {
  std::string path = config.readText("webserver", "path");
  std::string webserver = config.readText("webserver", "webserver");
  return InstallDir() + "/" + ToSlashes(path) + "/" + ToSlashes(webserver) + "/conf/";
}

void PortSetup(IniFile& config, bool& server_ready, const StartupFailureHandler& on_failure) {
  int port = ReadIntOr(config, "port", kDefaultWebPort);
  int max_port = ReadIntOr(config, "max_port", port + kPortRangeWidth);
  int php_port = ReadIntOr(config, "php_port", kDefaultPhpPort);
  int max_php_port = ReadIntOr(config, "max_php_port", php_port + kPortRangeWidth);

  // The web range is always port..port+200 (empty when max_port lies below port); the FastCGI
  // range's upper end grows by 200 whenever it is not below php_port.
  if (port <= max_port) max_port = port + kPortRangeWidth;
  if (php_port <= max_php_port) max_php_port += kPortRangeWidth;

  std::string folder = ServerConfFolder(config);
  if (!PathExists(folder)) {
    server_ready = false;
    if (on_failure) {
      on_failure(kErrorServerFolderMissing,
                 FixedText(TextId::kMsgServerFolderMissing) + FixedText(TextId::kFullWidthColon) + folder);
    }
    return;
  }

  int web = FirstFreePort(port, max_port);
  if (web < 0) {
    server_ready = false;
    return;
  }
  if (web != port) config.writeInt("server", "port", web);
  WriteFragment(folder + "port.conf", StrPrintf("listen\t%d;", web));
  // What nginx includes: the same port on the loopback address only. port.conf keeps its form for
  // whoever reads the chosen port from it; a bare port there would make nginx listen everywhere.
  WriteFragment(folder + "listen.conf", StrPrintf("listen\t127.0.0.1:%d;", web));

  int fcgi = FirstFreePort(php_port, max_php_port);
  if (fcgi < 0) {
    server_ready = false;
    return;
  }
  if (fcgi != php_port) config.writeInt("server", "php_port", fcgi);
  WriteFragment(folder + "php_port.conf", StrPrintf("fastcgi_pass   127.0.0.1:%d;", fcgi));
}
