// Feeds arbitrary bytes to the shortcut reader (as a .lnk or .desktop file) and to the DOS attribute
// parser: neither may crash, hang or return an over-long target.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_attributes.h"
#include "platform/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quizhost-shortcut-fuzz-" + std::to_string(getpid()) + ".lnk";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ParseDosAttribute(bytes);
  unlink(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
  std::string target;
  if (ResolveShortcut(path, &target) && target.size() > kShortcutTargetMax) std::abort();
  return 0;
}
