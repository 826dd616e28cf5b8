/*
 * Gets the running program's path by reading the /proc/self/exe link, and its name by dropping the
 * folder and the last extension.
 */
#include "platform/program_name.h"

#include <unistd.h>

#include <climits>

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ProgramName() {
  std::string path = ExecutablePath();
  std::string name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // dot > 0 leaves a name that only starts with a dot, such as ".x", whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}
