/*
 * Decodes the bytes of an uncompressed BMP file into a DibPicture. The file and info headers are
 * checked first, then the colour table is read. Every row is then expanded to three bytes per
 * pixel (red, green, blue), top row first. Read32 and Read16 read little-endian fields, and Fail
 * stores the reason for a rejection.
 */
#include "shell/dib.h"

#include <utility>

namespace {

// This limit bounds the output buffer to at most 16384 × 16384 × 3 = 805306368 bytes.
constexpr int kMaxSide = 16384;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// The bytes 01 00 00 00 read as 1. The caller must keep at + 4 within the string.
uint32_t Read32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
uint16_t Read16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

// A nonzero colours_used wins. Otherwise 1, 4 and 8 bits give 2, 16 and 256 entries, and 24 or 32
// bits give none.
int DibColourCount(int bit_count, uint32_t colours_used) {
  if (colours_used != 0) return static_cast<int>(colours_used);
  if (bit_count >= 1 && bit_count <= 8) return 1 << bit_count;
  return 0;
}

bool DecodeDib(std::string_view file, DibPicture* out, std::string* error) {
  // Needing all 54 header bytes keeps every fixed field read below in range.
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || file.substr(0, 2) != "BM") {
    return Fail(error, "not a bitmap file");
  }
  uint32_t bits_offset = Read32(file, 10);
  uint32_t header_size = Read32(file, kFileHeaderSize);
  // A larger header is accepted, and the colour table starts after the whole of it.
  if (header_size < kInfoHeaderSize || header_size > file.size() - kFileHeaderSize) {
    return Fail(error, "unsupported bitmap header");
  }
  const size_t info = kFileHeaderSize;
  int32_t width = static_cast<int32_t>(Read32(file, info + 4));
  int32_t raw_height = static_cast<int32_t>(Read32(file, info + 8));
  int bit_count = Read16(file, info + 14);
  uint32_t compression = Read32(file, info + 16);
  uint32_t colours_used = Read32(file, info + 32);
  bool top_down = raw_height < 0;
  // The value is widened before negating, so even the most negative height cannot overflow.
  int64_t height = top_down ? -static_cast<int64_t>(raw_height) : raw_height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    return Fail(error, "bitmap size out of range");
  }
  if (compression != 0) return Fail(error, "compressed bitmaps are not supported");
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32) {
    return Fail(error, "unsupported bit depth");
  }
  // Capping at 256 entries keeps the table read bounded before its end is checked against the file
  // size.
  if (colours_used > 256) return Fail(error, "colour table too large");
  int colours = DibColourCount(bit_count, colours_used);
  size_t table = info + header_size;
  if (table + static_cast<size_t>(colours) * 4 > file.size()) {
    return Fail(error, "colour table cut off");
  }

  DibPicture picture;
  picture.width = width;
  picture.height = static_cast<int>(height);
  picture.bit_count = bit_count;
  for (int i = 0; i < colours; ++i) {
    size_t at = table + static_cast<size_t>(i) * 4;
    // Table entries are stored blue, green, red, then a reserved byte.
    picture.palette.push_back({static_cast<uint8_t>(file[at + 2]), static_cast<uint8_t>(file[at + 1]),
                               static_cast<uint8_t>(file[at])});
  }

  // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes, which rounds up to 12, and width 10
  // at 1 bit is 10 bits, which rounds up to 4.
  size_t stride = ((static_cast<size_t>(width) * bit_count + 31) / 32) * 4;
  if (bits_offset < table || bits_offset > file.size() ||
      stride * static_cast<size_t>(height) > file.size() - bits_offset) {
    return Fail(error, "pixel data cut off");
  }
  picture.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(file.data()) + bits_offset +
                         stride * static_cast<size_t>(top_down ? row : height - 1 - row);
    uint8_t* dst = picture.rgb.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x, dst += 3) {
      // These pixels are stored blue, green, red, and at 32 bits the fourth byte is skipped.
      if (bit_count >= 24) {
        const uint8_t* px = src + static_cast<size_t>(x) * (bit_count / 8);
        dst[0] = px[2];
        dst[1] = px[1];
        dst[2] = px[0];
        continue;
      }
      int per_byte = 8 / bit_count;
      uint8_t byte = src[x / per_byte];
      // Pixels are packed from the high bits down. At 4 bits, x = 2 reads the high nibble of
      // src[1] (shift 4) and x = 3 the low one (shift 0). At 1 bit, x = 0 has shift 7.
      int shift = 8 - bit_count * (x % per_byte + 1);
      unsigned index = (byte >> shift) & ((1u << bit_count) - 1);
      // An index past the table shows black, as the display would.
      PaletteEntry colour = index < picture.palette.size() ? picture.palette[index] : PaletteEntry{};
      dst[0] = colour.red;
      dst[1] = colour.green;
      dst[2] = colour.blue;
    }
  }
  *out = std::move(picture);
  return true;
}
