// The updater's one job: unpack the downloaded archive over the installation folder, record the new
// version, delete the archive and move the web runtime cache aside. The dialog runs it once and
// shows its log; the steps themselves know nothing of windows.
#pragma once

#include <functional>
#include <string>

#include "platform/ini_store.h"
#include "archive/info_zip.h"
#include "archive/update_install.h"

struct UpdateRunHooks {
  // Receives each log line (GBK) followed by CR LF.
  std::function<void(const std::string&)> append_log;
  // Extraction failures, one call per failure.
  UnzipCallback report_unzip_error;
  // Wait cursor on (true) and off (false) around the extraction; may be empty.
  std::function<void(bool)> set_busy;
  // Limits, and for tests a hook before each file operation.
  InstallOptions install;
};

// Renames the web runtime cache folder to Runtime.bak unless that name is taken.
void MoveRuntimeCacheAside(const IniFile& config, const std::string& install_dir);

// Runs every step and returns true when the update is done (the done line was logged); false when a
// step stopped the run.
bool RunUpdate(const UpdateRunHooks& hooks);
