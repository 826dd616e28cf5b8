// Opening a document with the application the desktop associates with it.
#pragma once

#include <string>

class IniFile;

// Starts the opener named by setting [platform] opener of `config` (default "xdg-open"; the value is
// split at blanks into program and leading arguments) with `path` as its last argument, through an
// argument vector, never a shell. Does not wait for it. Returns false when it could not be started.
bool OpenWithDesktop(const std::string& path, const IniFile& config);
// The same with the installation's configuration.
bool OpenWithDesktop(const std::string& path);
