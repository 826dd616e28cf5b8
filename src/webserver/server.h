// The local web server controller: the interface the shell holds, with one implementation (Nginx).
#pragma once

#include "platform/ini_store.h"

class Server {
 public:
  Server() = default;
  virtual ~Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Reads what the controller needs from the configuration (the constructor of a concrete
  // controller runs it).
  virtual void init() = 0;
  // Launches every server program not launched yet.
  virtual void start() = 0;
  // Kills this installation's server processes, without waiting for them. Returns how many there
  // were, so that a caller only waits for ports to be released when something held them.
  virtual int stop() = 0;

 protected:
  IniFile config_;  // the controller's own view of conf/global.ini
};
