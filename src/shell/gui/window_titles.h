// The titles of the windows on the screen, for telling whether a started program has shown one.
#pragma once

#include <string>
#include <vector>

// UTF-8 titles (_NET_WM_NAME, else WM_NAME) of the viewable windows below the root window, to a
// depth that reaches client windows inside window-manager frames. Empty when the display is not X11.
std::vector<std::string> VisibleWindowTitles();
