/*
 * Resolves the download folder: the configured path, or the default when empty, under the
 * installation directory.
 */
#include "common/download_folder.h"

#include "common/utils.h"
#include "common/windows_path.h"

std::string DownloadFolder(const IniFile& config) {
  std::string path = config.readText("download", "path");
  if (path.empty()) path = kDefaultDownloadPath;
  return InstallDir() + "/" + ToSlashes(path);
}
