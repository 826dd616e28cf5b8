/*
 * Finds the executable for a server program and decides whether a listed process belongs to an
 * installation. LocateServerProgram tries the given folder first, then the PATH lookup of
 * FindProgram, then the fixed system folders. BelongsToInstallation accepts a process whose pid is
 * among the launched ones, or whose executable or working folder passes PathIsBelow once the "
 * (deleted)" mark is stripped.
 */
#include "webserver/server_programs.h"

#include <unistd.h>

namespace {

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// /proc shows a working folder that was removed as "<path> (deleted)".
std::string WithoutDeletedMark(const std::string& path) {
  // The strict size test keeps a path that is nothing but the mark unchanged.
  static const std::string kMark = " (deleted)";
  if (path.size() > kMark.size() && path.compare(path.size() - kMark.size(), kMark.size(), kMark) == 0)
    return path.substr(0, path.size() - kMark.size());
  return path;
}

}  // namespace

std::string LocateServerProgram(const std::string& folder, const std::string& name) {
  std::string local = folder + "/" + name;
  if (IsExecutableFile(local)) return local;
  std::string on_path = FindProgram(name);
  if (!on_path.empty()) return on_path;
  // These are reached only when neither the folder nor PATH gave an executable.
  for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
    std::string candidate = dir + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

bool PathIsBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  // With folder "/opt/q", "/opt/q/bin" and "/opt/q" pass, but "/opt/qx" fails because its next
  // character is not '/'. A folder that already ends in '/' accepts any prefix match.
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

bool BelongsToInstallation(const ProcessInfo& info, const std::string& install_dir,
                           const std::set<pid_t>& launched) {
  // A launched pid counts even when its paths lie outside the installation.
  if (launched.count(info.pid)) return true;
  return PathIsBelow(WithoutDeletedMark(info.exe), install_dir) ||
         PathIsBelow(WithoutDeletedMark(info.cwd), install_dir);
}
