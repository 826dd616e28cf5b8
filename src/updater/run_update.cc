#include "updater/run_update.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "common/download_folder.h"
#include "common/fixed_texts.h"
#include "common/ini_file.h"
#include "common/utils.h"
#include "common/windows_path.h"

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

bool RunUpdate(const UpdateRunHooks& hooks) {
  auto log = [&](TextId id) {
    if (hooks.append_log) hooks.append_log(FixedText(id) + "\r\n");
  };
  auto busy = [&](bool on) {
    if (hooks.set_busy) hooks.set_busy(on);
  };
  const std::string install_dir = InstallDir();

  log(TextId::kUpdateLogStart);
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
  zip.ExtractAll(archive, install_dir);
  busy(false);
  // A failed extraction keeps the archive and the old version number, so the update can be tried
  // again from the same download.
  if (zip.reported_errors() > 0) {
    log(TextId::kUpdateLogExtractionFailed);
    return false;
  }

  log(TextId::kUpdateLogWritingVersion);
  config.writeVersion(version);

  log(TextId::kUpdateLogDeletingArchive);
  if (std::remove(archive.c_str()) != 0) return false;

  // The web application rebuilds its runtime cache; the old one is kept beside it unless an older
  // backup is in the way.
  std::string runtime = install_dir + "/" + ToSlashes(config.readText("webserver", "path")) + "/" +
                        ToSlashes(config.readText("webserver", "webserver")) + "/" +
                        ToSlashes(config.readText("webserver", "webroot")) + "/Runtime";
  renameat2(AT_FDCWD, runtime.c_str(), AT_FDCWD, (runtime + ".bak").c_str(), RENAME_NOREPLACE);

  log(TextId::kUpdateLogDone);
  return true;
}
