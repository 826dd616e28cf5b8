// libFuzzer target: the profile reader and writer on arbitrary file contents.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ini_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quizhost-ini-fuzz-" + std::to_string(getpid()) + ".ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char buffer[260];
  ProfileReadString(path, "server", "port", "", buffer, sizeof buffer);
  ProfileReadInt(path, "Server", "index", INI_ABSENT);
  ProfileWriteString(path, "server", "port", "10080");
  if (ProfileReadInt(path, "server", "port", 0) != 10080) __builtin_trap();  // a write must be readable
  return 0;
}
