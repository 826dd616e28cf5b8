// Where the splash window goes: centred on the screen.
#pragma once

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

inline ScreenPoint SplashOrigin(int screen_width, int screen_height, int width, int height) {
  return {(screen_width - width) / 2, (screen_height - height) / 2};
}
