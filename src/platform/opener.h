// Opening a document with the application the desktop associates with it.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

class IniFile;

// The opener's argument vector for `path`: setting [platform] opener of `config` (default
// "xdg-open"; the value is split at blanks into program and leading arguments) with `path` last.
std::vector<std::string> OpenerCommand(const std::string& path, const IniFile& config);

// Starts OpenerCommand(path, config) through an argument vector, never a shell. Returns its process
// id (the caller reaps it), or -1 when it could not be started.
ProcessId StartOpener(const std::string& path, const IniFile& config);

// Starts the opener and does not wait for it (it is reaped in the background). Returns false when it
// could not be started.
bool OpenWithDesktop(const std::string& path, const IniFile& config);
// The same with the installation's configuration.
bool OpenWithDesktop(const std::string& path);

// What an opener's exit status says, as xdg-open defines it: 0 done, 3 no program for this kind of
// file; anything else a failure (or an opener that ended by a signal: status < 0).
enum class OpenerExit { kDone, kNoProgram, kFailed };
OpenerExit ClassifyOpenerExit(int status);
