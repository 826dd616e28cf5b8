// Device-independent bitmaps as stored in .bmp files: the header, the optional colour table and the
// pixel rows, decoded into top-down RGB for the splash window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0;
};

struct DibPicture {
  int width = 0;
  int height = 0;
  int bit_count = 0;
  // One entry per colour-table entry, turned from the stored blue-green-red into red-green-blue;
  // empty for true-colour pictures.
  std::vector<PaletteEntry> palette;
  // width * height * 3 bytes, rows from the top.
  std::vector<uint8_t> rgb;
};

// Number of colour-table entries: the header's colour count, or 2^bits when that is 0 and the depth
// is at most 8 bits; otherwise 0.
int DibColourCount(int bit_count, uint32_t colours_used);

// Decodes a whole .bmp file (uncompressed, 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down).
// False with a reason in *error for anything else or for a damaged file; pictures are limited to
// 16384 pixels a side.
bool DecodeDib(std::string_view file, DibPicture* out, std::string* error);
