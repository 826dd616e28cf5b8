// The updater program: one copy per user; a second start raises the first and ends.
#pragma once

class CupdateApp {
 public:
  // Runs the program; returns its exit code.
  int Run(int argc, char** argv);
};
