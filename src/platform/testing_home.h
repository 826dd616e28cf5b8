// For tests: a private home folder. HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh
// temporary folder while the object lives and are restored afterwards, so no test ever touches the
// real user's desktop or trash.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

class TestingHome {
 public:
  TestingHome() {
    char pattern[] = "/tmp/quizhost-home-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
    for (Saved& s : saved_) {
      const char* value = getenv(s.name);
      if (value) s.value = value;
    }
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    setenv("XDG_DATA_HOME", data().c_str(), 1);
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(data());
  }
  ~TestingHome() {
    for (const Saved& s : saved_) {
      if (s.value) setenv(s.name, s.value->c_str(), 1);
      else unsetenv(s.name);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestingHome(const TestingHome&) = delete;
  TestingHome& operator=(const TestingHome&) = delete;

  const std::string& path() const { return path_; }
  std::string config() const { return path_ + "/config"; }
  std::string data() const { return path_ + "/data"; }

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::string path_;
  Saved saved_[3] = {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DATA_HOME", {}}};
};
