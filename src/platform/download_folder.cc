/*
 * Joins the installation folder to the [download] path setting, or to its default when that is
 * empty.
 */
#include "platform/download_folder.h"

#include "platform/file_system.h"
#include "platform/windows_path.h"

std::string DownloadFolder(const IniFile& config) {
  std::string path = config.readText("download", "path");
  if (path.empty()) path = kDefaultDownloadPath;
  return InstallDir() + "/" + ToSlashes(path);
}
