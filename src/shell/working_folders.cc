/*
 * Creates the shell's start-up folders from the configuration. CreateWorkingFolders passes each
 * Windows-form path to CreateConfiguredFolder, which first makes the whole local folder a drive
 * letter maps to, then the target folder with a single mkdir. Failures are logged and never stop
 * the start.
 */
#include "shell/working_folders.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ini_store.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "common/split.h"
#include "platform/windows_path.h"
#include "platform/file_name_text.h"

namespace {

// "C:" alone already counts; a non-letter such as "1:" does not.
bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Maps a configured (possibly Windows-form) folder and creates it when missing. On Windows the
// drive always exists; here its folder may not yet, so it is made first.
void CreateConfiguredFolder(const std::string& configured) {
  if (HasDriveLetter(configured)) {
    std::string drive = PathToCreate(DriveFolder(configured[0]));
    std::error_code error;
    std::filesystem::create_directories(drive, error);
    // An error still passes when the drive folder exists by then.
    if (error && !std::filesystem::is_directory(drive)) {
      LogLine("cannot create the folder of drive " + configured.substr(0, 2) + " (" + drive + "): " + error.message());
      return;
    }
  }
  std::string folder = PathToCreate(MapWindowsPath(configured));
  // One level only: a missing parent makes mkdir fail and log.
  if (!PathExists(folder) && mkdir(folder.c_str(), 0777) != 0) {
    LogLine("cannot create folder " + folder + ": " + std::strerror(errno));
  }
}

}  // namespace

void CreateWorkingFolders(const IniFile& config, const std::string& download_folder) {
  std::string candidate = CandidateFolder(config);
  CreateConfiguredFolder(candidate);
  CreateConfiguredFolder("C:\\WORK");
  std::string subpaths = config.readText("personal_exam", "subpath");
  // Runs after the candidate folder is made, since each sub-folder needs that parent.
  for (const auto& [index, token] : SplitToIndexMap(subpaths, ",")) {
    CreateConfiguredFolder(candidate + "\\" + token);
  }
  // Taken as a local path and never mapped; a failure here is not logged.
  if (!PathExists(download_folder)) mkdir(download_folder.c_str(), 0777);
}
