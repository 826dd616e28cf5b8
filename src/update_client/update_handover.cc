#include "update_client/update_handover.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "common/fixed_texts.h"
#include "platform/ini_store.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "update_client/update_check.h"
#include "archive/release_sequence.h"
#include "archive/update_install.h"

namespace {

// A move that never replaces an existing file, as the swap expects.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// An updater that arrived in an archive may have lost its execute bits on the way.
void MakeExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  mode_t mode = info.st_mode & 07777;
  mode |= (mode & 0444) >> 2;  // execute wherever read is allowed
  chmod(path.c_str(), mode | S_IXUSR);
}

}  // namespace

void SwapInWaitingUpdater(const std::string& install_dir, const std::string& version) {
  std::string waiting = install_dir + "/" + kWaitingUpdaterPrefix + version;
  if (!PathExists(waiting)) return;
  std::string current = install_dir + "/" + kUpdaterName;
  std::string previous = install_dir + "/" + kPreviousUpdaterName;
  // The backup of an earlier swap would block this one; only a file is removed, never a folder.
  struct stat info {};
  if (lstat(previous.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(previous.c_str());
  RenameNoReplace(current, previous);
  if (RenameNoReplace(waiting, current)) MakeExecutable(current);
}

int PrepareUpdaterAndStartCheck(const std::string& version, const std::string& download_folder,
                                UpdateReadyNotifier notify_main_window) {
  // An update the updater did not finish is completed or undone before the shell uses the files;
  // once completed, its version is the one installed.
  std::string current = version;
  InstallOptions recovery;
  recovery.record_version = RecordInstalledRelease;
  if (RecoverInterruptedUpdate(InstallDir(), recovery) == RecoveryResult::kCompleted)
    current = IniFile().readText("version", "version");
  SwapInWaitingUpdater(InstallDir(), current);
  try {
    std::thread worker(UpdateCheckWorker,
                       UpdateCheckInput{current, download_folder, std::move(notify_main_window)});
    worker.detach();
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

bool OnUpdateReady(const YesNoQuestion& ask) {
  if (!ask(FixedText(TextId::kUpdateReadyQuestion), FixedText(TextId::kUpdateReadyCaption)))
    return false;
  std::string install_dir = InstallDir();
  // The shell stays when the updater cannot be started, so the user is not left with neither.
  return SpawnProcess({install_dir + "/" + kUpdaterName}, install_dir) > 0;
}
