/*
 * Loads a .bmp file by reading it whole, decoding it with DecodeDib and wrapping the decoded RGB
 * pixels in a GdkPixbuf, keeping the colour table when the picture has one. The object owns a
 * single pixbuf reference, which is dropped on replacement and in the destructor.
 */
#include "shell/gui/wzd_bitmap.h"

#include <fstream>
#include <iterator>

#include "platform/log.h"

CWzdBitmap::~CWzdBitmap() {
  if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

bool CWzdBitmap::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DibPicture picture;
  std::string error;
  // A file that cannot be opened leaves the stream failed without eof, so it is reported as
  // "cannot read" without decoding.
  if (!in.good() && !in.eof()) error = "cannot read";
  if (!error.empty() || !DecodeDib(bytes, &picture, &error)) {
    LogLine("splash picture " + path + ": " + error);
    return false;
  }
  // The pixbuf keeps its own copy of the pixels; rows are packed RGB.
  GBytes* data = g_bytes_new(picture.rgb.data(), picture.rgb.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(data, GDK_COLORSPACE_RGB, FALSE, 8, picture.width,
                                                picture.height, picture.width * 3);
  g_bytes_unref(data);
  // On any failure the previously loaded picture, palette and size stay as they were.
  if (pixbuf == nullptr) return false;
  if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
  pixbuf_ = pixbuf;
  has_palette_ = !picture.palette.empty();
  palette_ = std::move(picture.palette);
  width_ = picture.width;
  height_ = picture.height;
  return true;
}
