// libFuzzer target: manifest lines and shard arguments from arbitrary bytes. Besides not crashing,
// a file name of any bytes written into a well-formed line must come back unchanged.
#include <cstdint>
#include <cstdio>
#include <string>

#include "batch/batch_manifest.h"

namespace {

// `bytes` as the inside of a JSON string: quote, backslash and control bytes escaped, every other
// byte (valid UTF-8 or not) left raw.
std::string JsonStringBody(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  BatchItem item = ParseBatchLine(text, 7);
  if (item.line != 7) __builtin_trap();
  if (item.error.empty() && item.kind != "word" && item.kind != "excel" && item.kind != "windows")
    __builtin_trap();  // a line without error names a kind the batch can grade

  std::string error;
  if (auto shard = ParseShard(text, &error)) {
    if (shard->index < 1 || shard->index > shard->count) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refused shard says why
  }

  std::string line = "{\"id\":1,\"kind\":\"word\",\"candidate\":\"" + JsonStringBody(text) +
                     "\",\"criteria\":\"c.ini\"}";
  BatchItem named = ParseBatchLine(line, 1);
  if (!text.empty() && (!named.error.empty() || named.candidate != text)) __builtin_trap();
  return 0;
}
