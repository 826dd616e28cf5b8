/*
 * Loads bitmaps from the source tree through CWzdBitmap and checks the size, palette presence and
 * pixel colours of the resulting pixbuf. Paths are built under QUIZHOST_SOURCE_DIR, so the tests
 * rely on the shipped splash picture and the fixture files being in place.
 */
#include "shell/gui/wzd_bitmap.h"

#include <gtest/gtest.h>

namespace {

std::string Source(const char* relative) { return std::string(QUIZHOST_SOURCE_DIR) + "/" + relative; }

// Rows are rowstride bytes apart and pixels n_channels bytes apart; n_channels is 3 for the RGB
// pixbufs loaded here.
guchar* PixelAt(GdkPixbuf* pixbuf, int x, int y) {
  return gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
         x * gdk_pixbuf_get_n_channels(pixbuf);
}

TEST(WzdBitmapTest, TrueColourSplashHasNoPalette) {
  CWzdBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromFile(Source("dist/res/splash.bmp")));
  EXPECT_EQ(bitmap.width(), 664);
  EXPECT_EQ(bitmap.height(), 265);
  EXPECT_EQ(bitmap.palette(), nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(bitmap.pixbuf()), 664);
  EXPECT_EQ(gdk_pixbuf_get_height(bitmap.pixbuf()), 265);
}

TEST(WzdBitmapTest, PictureWithColourTableKeepsItsPalette) {
  CWzdBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromFile(Source("tests/fixtures/shell/palette4.bmp")));
  ASSERT_NE(bitmap.palette(), nullptr);
  EXPECT_EQ(bitmap.palette()->size(), 16u);
  // Top-left red, bottom-right magenta, as drawn through the palette.
  guchar* red = PixelAt(bitmap.pixbuf(), 0, 0);
  EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
  guchar* magenta = PixelAt(bitmap.pixbuf(), 3, 1);
  EXPECT_EQ((std::vector<int>{magenta[0], magenta[1], magenta[2]}), (std::vector<int>{255, 0, 255}));
}

TEST(WzdBitmapTest, MissingOrDamagedPictureLoadsNothing) {
  CWzdBitmap bitmap;
  EXPECT_FALSE(bitmap.LoadFromFile(Source("tests/fixtures/shell/no-such.bmp")));
  // A file that exists but is not a bitmap fails in decoding; after both failures no pixbuf was
  // ever set.
  EXPECT_FALSE(bitmap.LoadFromFile(Source("tests/fixtures/shell/shelltest.php")));
  EXPECT_EQ(bitmap.pixbuf(), nullptr);
}

}  // namespace
