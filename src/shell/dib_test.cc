/*
 * Tests for the bitmap decoder and the splash layout. Shipped and fixture .bmp files are read from
 * the source tree and decoded, then checked for size, palette and pixels through Pixel and
 * ExpectRow. Copies of one fixture, damaged at fixed header offsets, must each be refused with a
 * reason.
 */
#include "shell/dib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/splash_layout.h"

namespace {

// Reads a file under QUIZHOST_SOURCE_DIR whole and in binary. A file that cannot be opened yields
// an empty string, which is why the damaged-files test asserts its fixture is not empty.
std::string Load(const std::string& relative) {
  std::ifstream in(std::string(QUIZHOST_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Rgb {
  int r, g, b;
};

Rgb Pixel(const DibPicture& p, int x, int y) {
  // Rows are width*3 bytes from the top, so pixel (x, y) starts at (y*width + x)*3. The size_t
  // cast keeps the product out of int, and x and y must lie inside the picture because nothing
  // checks them.
  const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  return {px[0], px[1], px[2]};
}

void ExpectRow(const DibPicture& p, int y, const std::vector<Rgb>& expected) {
  // Only the first expected.size() pixels of row y are compared, channel by channel.
  for (size_t x = 0; x < expected.size(); ++x) {
    Rgb got = Pixel(p, static_cast<int>(x), y);
    EXPECT_EQ(got.r, expected[x].r) << "x=" << x << " y=" << y;
    EXPECT_EQ(got.g, expected[x].g) << "x=" << x << " y=" << y;
    EXPECT_EQ(got.b, expected[x].b) << "x=" << x << " y=" << y;
  }
}

TEST(DibTest, ShippedSplashIsTrueColourWithoutPalette) {
  DibPicture picture;
  std::string error;
  ASSERT_TRUE(DecodeDib(Load("dist/res/splash.bmp"), &picture, &error)) << error;
  EXPECT_EQ(picture.width, 664);
  EXPECT_EQ(picture.height, 265);
  EXPECT_EQ(picture.bit_count, 24);
  EXPECT_TRUE(picture.palette.empty());
  // The picture's bottom band is amber (#f2a900), the top one white: rows come out top first.
  Rgb top = Pixel(picture, 10, 2), bottom = Pixel(picture, 10, 262);
  EXPECT_EQ(top.r + top.g + top.b, 3 * 255);
  EXPECT_EQ(bottom.r, 0xf2);
  EXPECT_EQ(bottom.g, 0xa9);
  EXPECT_EQ(bottom.b, 0x00);
}

TEST(DibTest, ColourTablesBecomePalettesAndIndexesResolveThroughThem) {
  DibPicture four;
  std::string error;
  ASSERT_TRUE(DecodeDib(Load("tests/fixtures/shell/palette4.bmp"), &four, &error)) << error;
  EXPECT_EQ(four.bit_count, 4);
  EXPECT_EQ(four.palette.size(), 16u);
  ExpectRow(four, 0, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
  ExpectRow(four, 1, {{0, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}});
  bool has_red = false;  // stored blue-green-red, reported red-green-blue
  for (const PaletteEntry& e : four.palette) has_red |= e.red == 255 && e.green == 0 && e.blue == 0;
  EXPECT_TRUE(has_red);

  DibPicture eight;
  ASSERT_TRUE(DecodeDib(Load("tests/fixtures/shell/palette8.bmp"), &eight, &error)) << error;
  EXPECT_EQ(eight.bit_count, 8);
  EXPECT_FALSE(eight.palette.empty());
  // Index x of the grey ramp resolves to x*13 in every channel, e.g. 19 gives 247.
  for (int x = 0; x < 20; ++x) {
    Rgb grey = Pixel(eight, x, 0);
    EXPECT_TRUE(grey.r == x * 13 && grey.g == x * 13 && grey.b == x * 13) << x;
  }

  DibPicture mono;
  ASSERT_TRUE(DecodeDib(Load("tests/fixtures/shell/mono1.bmp"), &mono, &error)) << error;
  EXPECT_EQ(mono.palette.size(), 2u);
  ExpectRow(mono, 0, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}});
  ExpectRow(mono, 1, {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}});
}

TEST(DibTest, ColourCountRule) {
  struct Case {
    int bits;
    uint32_t used;
    int expected;
  } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 20, 20}, {24, 0, 0}, {32, 0, 0}, {24, 5, 5}};
  for (const Case& c : cases) EXPECT_EQ(DibColourCount(c.bits, c.used), c.expected) << c.bits << "/" << c.used;
}

TEST(DibTest, DamagedFilesAreRefused) {
  std::string good = Load("tests/fixtures/shell/palette4.bmp");
  ASSERT_FALSE(good.empty());
  // Returns a copy of the fixture with `bytes` written over it from offset `at`. le32 spells a
  // value as four little-endian bytes.
  auto with = [&](size_t at, std::string bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  // Offsets follow the 14-byte file header and the 40-byte info header: 10 pixel offset, 14 header
  // size, 18 width, 22 height, 28 bit count, 30 compression, 46 colour count. 54 bytes is both
  // headers, and 60 stops inside the colour table.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not a bitmap", "PK" + good.substr(2)},
      {"header only", good.substr(0, 54)},
      {"pixels cut off", good.substr(0, good.size() - 1)},
      {"colour table cut off", good.substr(0, 60)},
      {"zero width", with(18, le32(0))},
      {"huge width", with(18, le32(1u << 30))},
      {"huge height", with(22, le32(0x7fffffff))},
      {"most negative height", with(22, le32(0x80000000u))},
      {"compressed", with(30, le32(2))},
      {"bit depth 7", with(28, std::string{7, 0})},
      {"colour count 2^32-1", with(46, le32(0xffffffffu))},
      {"bits offset past the end", with(10, le32(0xfffffff0u))},
      {"header size past the end", with(14, le32(0xfffffff0u))},
  };
  for (const Case& c : cases) {
    DibPicture picture;
    std::string error;
    EXPECT_FALSE(DecodeDib(c.file, &picture, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(SplashLayoutTest, CentredOnTheScreen) {
  // The leftover 360 by 503 pixels are halved with the odd pixel rounded down, giving 180 and 251.
  ScreenPoint p = SplashOrigin(1024, 768, 664, 265);
  EXPECT_EQ(p.x, 180);
  EXPECT_EQ(p.y, 251);
}

}  // namespace
