// The borderless picture shown in the middle of the screen while the shell starts its servers.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/gui/wzd_bitmap.h"

// The splash picture as shipped, relative to the installation folder.
inline constexpr char kSplashPicture[] = "res/splash.bmp";

class CWzdSplash {
 public:
  CWzdSplash() = default;
  ~CWzdSplash() { Destroy(); }
  CWzdSplash(const CWzdSplash&) = delete;
  CWzdSplash& operator=(const CWzdSplash&) = delete;

  // Loads the picture and shows the window at the centre of the screen, painted before returning.
  // False when the picture cannot be loaded (start-up goes on without a splash).
  bool Show(const std::string& picture_path);
  void Destroy();
  GtkWidget* window() const { return window_; }

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

  CWzdBitmap bitmap_;
  GtkWidget* window_ = nullptr;
};
