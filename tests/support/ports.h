// Ports for the tests' servers. Ports are taken below the kernel's ephemeral range (where outgoing
// connections come and go), from a random start so that test programs running side by side rarely
// probe the same ones.
#pragma once

#include <string>

// Whether an IPv4 TCP socket can be bound to `port` on all addresses right now.
bool TestPortIsFree(int port);

// First port p in [from, to - span + 1] such that p .. p + span - 1 are all free; -1 when none is.
int FreePortRun(int from, int to, int span);

// A random start inside [low, high).
int RandomPortBase(int low, int high);

// One free port for a server of the test, found from a random start in [low, high). Two servers of
// one test take theirs from ranges apart.
int FreePort(int low = 11000, int high = 31000);

// A listening socket on all IPv4 addresses that keeps `port` busy while it lives. Set up as servers
// set theirs up (SO_REUSEADDR), so that connections of earlier tests still in TIME_WAIT on the port
// do not stop it.
class BusyPort {
 public:
  explicit BusyPort(int port);
  ~BusyPort();
  BusyPort(const BusyPort&) = delete;
  BusyPort& operator=(const BusyPort&) = delete;
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int port_;
  int fd_ = -1;
  bool ok_ = false;
};
