// The splash picture: a device-independent bitmap turned into a pixbuf the screen can draw, with the
// palette of its colour table when it has one.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "shell/dib.h"

class CWzdBitmap {
 public:
  CWzdBitmap() = default;
  ~CWzdBitmap();
  CWzdBitmap(const CWzdBitmap&) = delete;
  CWzdBitmap& operator=(const CWzdBitmap&) = delete;

  // Loads a .bmp file; false (and nothing loaded) when it cannot be read or decoded.
  bool LoadFromFile(const std::string& path);

  GdkPixbuf* pixbuf() const { return pixbuf_; }
  // Present only for pictures with a colour table; true-colour pictures have none.
  const std::vector<PaletteEntry>* palette() const { return has_palette_ ? &palette_ : nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  GdkPixbuf* pixbuf_ = nullptr;
  std::vector<PaletteEntry> palette_;
  bool has_palette_ = false;
  int width_ = 0;
  int height_ = 0;
};
