// The titles of the windows on the screen, for telling whether a started program has shown one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// UTF-8 titles (_NET_WM_NAME, else WM_NAME) of the viewable windows below the root window, to a
// depth that reaches client windows inside window-manager frames. Empty when the display is not X11.
std::vector<std::string> VisibleWindowTitles();

// The same windows with the process each names as its owner (_NET_WM_PID; 0 when not given).
struct VisibleWindow {
  std::string title;
  pid_t pid = 0;
};
std::vector<VisibleWindow> VisibleWindows();
