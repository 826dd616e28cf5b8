/*
 * Shows a borderless, fixed-size popup window holding the splash picture, placed by SplashOrigin
 * within the primary monitor, and paints it before returning. Show first destroys any earlier
 * window and then loads the picture into bitmap_. OnDraw paints bitmap_'s pixbuf whenever the
 * drawing area is drawn, so bitmap_ must hold its picture for as long as the window exists.
 */
#include "shell/gui/wzd_splash.h"

#include "shell/splash_layout.h"

bool CWzdSplash::Show(const std::string& picture_path) {
  Destroy();
  if (!bitmap_.LoadFromFile(picture_path)) return false;
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_default_size(GTK_WINDOW(window_), bitmap_.width(), bitmap_.height());
  gtk_widget_set_size_request(window_, bitmap_.width(), bitmap_.height());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);

  // Without a display or monitor, the screen is taken as exactly the picture's size at 0,0. When
  // no monitor is primary, the first one is used.
  GdkRectangle screen{0, 0, bitmap_.width(), bitmap_.height()};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &screen);
  ScreenPoint origin = SplashOrigin(screen.width, screen.height, bitmap_.width(), bitmap_.height());
  gtk_window_move(GTK_WINDOW(window_), screen.x + origin.x, screen.y + origin.y);

  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), this);
  gtk_container_add(GTK_CONTAINER(window_), area);
  gtk_widget_show_all(window_);
  // Start-up blocks the main loop next, so paint now.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  gdk_display_flush(gdk_display_get_default());
  return true;
}

void CWzdSplash::Destroy() {
  if (window_ == nullptr) return;
  gtk_widget_destroy(window_);
  window_ = nullptr;
}

gboolean CWzdSplash::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* splash = static_cast<CWzdSplash*>(self);
  // The pixbuf's colours already went through the colour table, if any; the screen is true colour.
  gdk_cairo_set_source_pixbuf(cr, splash->bitmap_.pixbuf(), 0, 0);
  cairo_paint(cr);
  // TRUE stops other handlers from drawing over the picture.
  return TRUE;
}
