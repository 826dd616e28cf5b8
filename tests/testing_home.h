// For tests: a private home folder. HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh
// temporary folder while the object lives and are restored afterwards, so no test ever touches the
// real user's desktop or trash.
#pragma once

#include <filesystem>
#include <string>

#include "test_support.h"

class TestingHome {
 public:
  TestingHome() {
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(data());
  }

  const std::string& path() const { return dir_.path(); }
  std::string config() const { return dir_ / "config"; }
  std::string data() const { return dir_ / "data"; }

 private:
  TempDir dir_;
  ScopedEnv home_{"HOME", dir_.path()};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", dir_ / "config"};
  ScopedEnv data_home_{"XDG_DATA_HOME", dir_ / "data"};
};
