/*
 * Lists the viewable windows of the X11 display behind GDK, each with a title and the id of its
 * owning process. VisibleWindows walks the window tree down from the root with Collect. Collect
 * reads each viewable child's title through WindowTitle and, when the title is non-empty, its pid
 * through WindowPid, then searches two more levels down. The whole walk runs inside a GDK X error
 * trap, and VisibleWindowTitles keeps only the titles.
 */
#include "shell/gui/window_titles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// Tries _NET_WM_NAME as UTF8_STRING first, reading at most 1024 32-bit units. An empty result
// falls back to WM_NAME converted to UTF-8, keeping only its first string; the result is empty
// when neither property gives text.
std::string WindowTitle(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success && data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  // Freed whenever it is set, whether or not the read succeeded.
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  XTextProperty text{};
  if (XGetWMName(display, window, &text) && text.value != nullptr) {
    char** list = nullptr;
    int n = 0;
    // A non-negative return is either success or a count of characters that could not be
    // converted; both still yield usable text.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && n > 0 && list != nullptr) {
      title = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
    XFree(text.value);
  }
  return title;
}

// The process that owns `window` (_NET_WM_PID), 0 when the window does not say.
pid_t WindowPid(Display* display, Window window) {
  Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success && data != nullptr && format == 32 && count == 1) {
    // For format 32, Xlib returns each item as a long, so the value is read as unsigned long
    // rather than as 32 bits.
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// depth counts levels below the root. Children examined at depths 0, 1 and 2 cover windows up to
// three levels under the root. Only viewable windows are descended into, and untitled ones are
// searched but not listed.
void Collect(Display* display, Window window, int depth, std::vector<VisibleWindow>* windows) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  // A window that vanished makes the query fail, and it then contributes nothing.
  if (!XQueryTree(display, window, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    std::string title = WindowTitle(display, children[i]);
    if (!title.empty()) windows->push_back({title, WindowPid(display, children[i])});
    // Under a window manager the client window sits one or two levels below its frame.
    if (depth < 2) Collect(display, children[i], depth + 1, windows);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

std::vector<VisibleWindow> VisibleWindows() {
  std::vector<VisibleWindow> windows;
  GdkDisplay* gdk = gdk_display_get_default();
  // Without a display, or on a display that is not X11, the list is empty.
  if (gdk == nullptr || !GDK_IS_X11_DISPLAY(gdk)) return windows;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk);
  // Windows may vanish between listing and reading them; such errors are expected here.
  gdk_x11_display_error_trap_push(gdk);
  Collect(display, DefaultRootWindow(display), 0, &windows);
  // Pops the trap and discards its errors; every X call of the walk ran while the trap was in
  // place.
  gdk_x11_display_error_trap_pop_ignored(gdk);
  return windows;
}

std::vector<std::string> VisibleWindowTitles() {
  std::vector<std::string> titles;
  for (VisibleWindow& window : VisibleWindows()) titles.push_back(std::move(window.title));
  return titles;
}
