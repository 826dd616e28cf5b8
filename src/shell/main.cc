// quizhost: the exam simulator's shell.
#include <gtk/gtk.h>

#include <cstdio>

#include "shell/gui/demo_app.h"

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "quizhost: cannot open the display\n");
    return 1;
  }
  // Static storage keeps the application off the stack until program exit.
  static CDemoApp app;
  return app.InitInstance();
}
