// libFuzzer target: the navigation bridge on arbitrary addresses. What it hands on must come out of
// the address itself: the open-file argument from behind the marker, a command without "/".
#include <cstdint>
#include <string>

#include "shell/navigation_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string url(reinterpret_cast<const char*>(data), size);
  NavigationActions actions;
  actions.open_file = [&](const std::string& argument) {
    std::string expected = url.size() >= 23 ? url.substr(20, url.size() - 23) : std::string();
    if (argument != expected) __builtin_trap();
  };
  actions.exam_command = [&](const std::string& command) {
    if (command.find('/') != std::string::npos || url.find(command) == std::string::npos) __builtin_trap();
  };
  NavigationBridge(url, "http://127.0.0.1:10000/", "check", actions);
  NavigationBridge(url, "", "", actions);
  return 0;
}
