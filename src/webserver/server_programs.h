// Where the server programs come from and which running processes are this installation's.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

#include "platform/process.h"

// The program `name` ("nginx", "php-cgi") in `folder` when an executable of that name is there,
// else the one on PATH, else the one in /usr/sbin or /sbin (Debian keeps nginx there, outside a
// normal user's PATH). Empty when none exists.
std::string LocateServerProgram(const std::string& folder, const std::string& name);

// Whether `path` is `folder` itself or lies below it (whole path components compared; `folder`
// without a trailing "/").
bool PathIsBelow(const std::string& path, const std::string& folder);

// Whether `info` belongs to the installation in `install_dir` (its real path): launched by us, or its
// executable or working folder lies below the installation folder.
bool BelongsToInstallation(const ProcessInfo& info, const std::string& install_dir,
                           const std::set<pid_t>& launched);
