// Test helper: runs the built quizhost-grade as a separate program and captures what it prints.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

// Runs quizhost-grade with `args`; standard output and error are captured through files, so a large
// output cannot block the program on a full pipe.
inline ToolRun RunGradeTool(const std::vector<std::string>& args) {
  TempDir dir;
  std::string program = std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, raw.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(dir / "out");
  run.err = ReadFile(dir / "err");
  return run;
}
