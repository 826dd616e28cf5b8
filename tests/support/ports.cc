/*
 * Finds TCP ports for tests by trying to bind them. A port counts as free when a socket can bind
 * it on all interfaces; FreePortRun looks for span consecutive free ports, and BusyPort keeps a
 * port taken by listening on it until it is destroyed.
 */
#include "support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace {

int BoundSocket(int port, bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Only BusyPort listens; the free-port checks just bind and close.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool TestPortIsFree(int port) {
  if (port < 1 || port > 65535) return false;
  int fd = BoundSocket(port, false);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int FreePortRun(int from, int to, int span) {
  for (int p = from; p + span - 1 <= to; ++p) {
    bool all = true;
    for (int q = p; q < p + span && all; ++q) {
      if (!TestPortIsFree(q)) {
        all = false;
        // With the loop's ++p the search resumes just past the busy port: from 100 with span 3 and
        // port 101 busy, the next start is 102.
        p = q;  // the run cannot start at or before a busy port
      }
    }
    if (all) return p;
  }
  return -1;
}

int RandomPortBase(int low, int high) {
  std::random_device rd;
  return low + static_cast<int>(rd() % static_cast<unsigned>(high - low));
}

// The search may run up to 1500 ports past high, leaving room when the random start lies near
// high.
int FreePort(int low, int high) { return FreePortRun(RandomPortBase(low, high), high + 1500, 1); }

BusyPort::BusyPort(int port) : port_(port) {
  fd_ = BoundSocket(port, true);
  ok_ = fd_ >= 0;
}

BusyPort::~BusyPort() {
  if (fd_ >= 0) close(fd_);
}
