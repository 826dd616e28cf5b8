// All-or-nothing installation of an update archive. The archive is checked entry by entry, unpacked
// into a staging folder inside the installation, and swapped in under a journal: each old file is
// moved to a backup folder, then the new one is renamed into place. A program killed at any moment
// leaves either the old installation untouched, or a journal from which the next start of the
// updater or the shell completes the swap (or rolls it back when the swap itself failed).
#pragma once

#include <string>

#include "archive/info_zip.h"

// Names inside the installation folder. They start with a dot, so the web server never serves them,
// and lie outside the web root.
inline constexpr char kStagingFolder[] = ".update-staging";
inline constexpr char kBackupFolder[] = ".update-backup";
inline constexpr char kJournalFile[] = ".update-journal";

// An archive the updater could not install is renamed to <version> + this suffix in the download
// folder; the shell does not offer that version again until a different archive arrives.
inline constexpr char kFailedArchiveSuffix[] = ".failed";

struct InstallOptions {
  ArchiveLimits limits;
  FileOperationHook before_file_operation;  // tests only: inject a failure or stop at a step
  // Records the new version once every file is in place; returns false when it cannot.
  std::function<bool(const std::string& version)> record_version;
};

enum class InstallResult {
  kInstalled,    // every file is new, the version recorded, the archive removed
  kRefused,      // an entry broke the rules: nothing was written
  kFailed,       // unpacking or swapping failed: the installation is as it was
};

// Installs `archive` (version `version`) into `install_dir`. Refused entries and failures go to
// `report` (refused names in one report).
InstallResult InstallArchive(const std::string& archive, const std::string& version,
                             const std::string& install_dir, const InstallOptions& options,
                             const UnzipCallback& report);

enum class RecoveryResult {
  kNothing,      // no interrupted update
  kCleanedUp,    // an update stopped before its swap began: its leftovers are gone
  kCompleted,    // an interrupted swap was finished; the new version is recorded
  kRolledBack,   // a failed swap was undone; the old installation is back
  kFailed,       // the journal could not be carried out; it stays for the next start
};

// Run at every start of the updater and the shell, before anything reads the installation.
RecoveryResult RecoverInterruptedUpdate(const std::string& install_dir,
                                        const InstallOptions& options = {});
