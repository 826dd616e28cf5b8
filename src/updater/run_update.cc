#include "updater/run_update.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/download_folder.h"
#include "common/fixed_texts.h"
#include "platform/ini_store.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"

namespace {

constexpr int kVersionLineBuffer = 1024;

// The first line of the version file as the line reader gives it: its line break, if any, stays.
bool ReadFirstLine(const std::string& path, std::string* line) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  char buffer[kVersionLineBuffer];
  if (std::fgets(buffer, sizeof buffer, file.get()) == nullptr) return false;
  *line = buffer;
  return true;
}

}  // namespace

void MoveRuntimeCacheAside(const IniFile& config, const std::string& install_dir) {
  // The web application rebuilds its runtime cache; the old one is kept beside it unless an older
  // backup is in the way.
  std::string runtime = install_dir + "/" + ToSlashes(config.readText("webserver", "path")) + "/" +
                        ToSlashes(config.readText("webserver", "webserver")) + "/" +
                        ToSlashes(config.readText("webserver", "webroot")) + "/Runtime";
  renameat2(AT_FDCWD, runtime.c_str(), AT_FDCWD, (runtime + ".bak").c_str(), RENAME_NOREPLACE);
}

bool RunUpdate(const UpdateRunHooks& hooks) {
  auto log = [&](TextId id) {
    if (hooks.append_log) hooks.append_log(FixedText(id) + "\r\n");
  };
  auto busy = [&](bool on) {
    if (hooks.set_busy) hooks.set_busy(on);
  };
  const std::string install_dir = InstallDir();

  log(TextId::kUpdateLogStart);
  // An update interrupted earlier is finished (or undone) before anything else looks at the files.
  switch (RecoverInterruptedUpdate(install_dir, hooks.install)) {
    case RecoveryResult::kNothing: break;
    case RecoveryResult::kCleanedUp: log(TextId::kUpdateLogRecoveryCleanedUp); break;
    case RecoveryResult::kCompleted: log(TextId::kUpdateLogRecoveryCompleted); break;
    case RecoveryResult::kRolledBack: log(TextId::kUpdateLogRecoveryRolledBack); break;
    case RecoveryResult::kFailed: log(TextId::kUpdateLogRecoveryFailed); return false;
  }
  IniFile config;
  log(TextId::kUpdateLogFolderCheck);
  const std::string folder = DownloadFolder(config);
  if (!PathExists(folder)) {
    log(TextId::kUpdateLogFolderMissing);
    return false;
  }

  log(TextId::kUpdateLogVersionCheck);
  std::string version;
  if (!ReadFirstLine(folder + "/version", &version)) return false;

  const std::string archive = folder + "/" + version + ".zip";
  log(TextId::kUpdateLogArchiveLookup);
  if (!PathExists(archive)) {
    log(TextId::kUpdateLogArchiveMissing);
    return false;
  }

  const std::string version_folder = folder + "/" + version;
  if (!PathExists(version_folder) && mkdir(version_folder.c_str(), 0755) != 0) {
    log(TextId::kUpdateLogVersionFolderFailed);
    return false;
  }

  busy(true);
  log(TextId::kUpdateLogExtracting);
  CInfoZip zip(hooks.report_unzip_error);
  if (!zip.PrepareUnzip()) {
    log(TextId::kUpdateLogExtractionFailed);
    busy(false);
    return false;
  }
  log(TextId::kUpdateLogOverwriting);
  InstallOptions options = hooks.install;
  if (!options.record_version) {
    // Nothing is written when the configuration file does not exist, as before.
    options.record_version = [&config](const std::string& v) {
      return !config.exists() || ProfileWriteString(config.path(), "version", "version", v);
    };
  }
  std::string refused;  // the refused names, for the log after its headline
  InstallResult result = InstallArchive(archive, version, install_dir, options,
                                        [&](const UnzipReport& report) {
                                          if (report.error_code == kUnzipRefused)
                                            refused = report.message;
                                          return hooks.report_unzip_error
                                                     ? hooks.report_unzip_error(report)
                                                     : 0;
                                        });
  busy(false);
  if (result != InstallResult::kInstalled) {
    // The installation is as it was. The archive is set aside so that the same update is not
    // offered again; a new version or a fresh download replaces it.
    log(result == InstallResult::kRefused ? TextId::kUpdateLogRefused
                                          : TextId::kUpdateLogInstallFailed);
    if (!refused.empty() && hooks.append_log) hooks.append_log(refused + "\r\n");
    std::rename(archive.c_str(), (folder + "/" + version + kFailedArchiveSuffix).c_str());
    return false;
  }
  log(TextId::kUpdateLogWritingVersion);
  log(TextId::kUpdateLogDeletingArchive);
  MoveRuntimeCacheAside(config, install_dir);
  log(TextId::kUpdateLogDone);
  return true;
}
