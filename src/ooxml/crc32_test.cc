#include "ooxml/crc32.h"

#include <zlib.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

std::uint32_t ZlibCrc(const unsigned char* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

}  // namespace

// Every length around the block sizes, at every alignment, and a large buffer, against zlib's own
// table method; a checksum continued over pieces equals the one over the whole.
TEST(Crc32, GivesWhatZlibGives) {
  std::mt19937 random(7);
  std::string data(1 << 20, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t offset = 0; offset < 16; ++offset)
    for (std::size_t size = 0; size <= 300; ++size)
      ASSERT_EQ(Crc32(0, bytes + offset, size), ZlibCrc(bytes + offset, size)) << offset << " " << size;
  EXPECT_EQ(Crc32(0, bytes, data.size()), ZlibCrc(bytes, data.size()));
  for (std::size_t split : {1u, 63u, 64u, 100u, 65537u}) {
    std::uint32_t pieces = Crc32(Crc32(0, bytes, split), bytes + split, data.size() - split);
    EXPECT_EQ(pieces, ZlibCrc(bytes, data.size())) << split;
  }
  // The check value of the polynomial.
  EXPECT_EQ(Crc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
  const std::string zeros(4096, '\0');
  EXPECT_EQ(Crc32(0, reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size()),
            ZlibCrc(reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size()));
}
