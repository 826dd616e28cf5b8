// libFuzzer target: the bitmap decoder on arbitrary file contents.
#include <cstdint>
#include <string>

#include "shell/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibPicture picture;
  std::string error;
  if (DecodeDib(std::string_view(reinterpret_cast<const char*>(data), size), &picture, &error)) {
    // A decoded picture is whole: every pixel present.
    if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) __builtin_trap();
  }
  return 0;
}
