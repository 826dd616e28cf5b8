// What the shell loads with itself, before it does anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/shell_test_support.h"

namespace {

// The start speaks no HTTP before the first page: the HTTP library, and the TLS, LDAP and SSH
// libraries it pulls in, are opened by the first exchange instead of being bound at every start.
TEST(ShellLibraries, TheHttpLibraryIsNotLoadedWithTheProgram) {
  TempDir dir;
  int status = 0;
  // Without a display the shell ends at once, after the loader has loaded what the program links.
  shelltest::Capture({"/usr/bin/env", "DISPLAY=", "WAYLAND_DISPLAY=", "LD_DEBUG=libs",
                      "LD_DEBUG_OUTPUT=" + dir / "trace",
                      std::string(QUIZHOST_BINARY_DIR) + "/quizhost"},
                     &status);
  EXPECT_EQ(status, 1);
  std::string trace;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) trace += ReadFile(entry.path().string());
  EXPECT_NE(trace.find("libgtk-3.so"), std::string::npos) << "the loader's trace is missing";
  EXPECT_EQ(trace.find("libcurl"), std::string::npos);
}

}  // namespace
