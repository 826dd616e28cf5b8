// The updater: unpacks a downloaded update over the installation and restarts the shell.
#include "updater/gui/update_app.h"

int main(int argc, char** argv) {
  CupdateApp app;
  return app.Run(argc, argv);
}
