#include "archive/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/fixed_texts.h"
#include "platform/ini_store.h"
#include "platform/log.h"

namespace {

constexpr char kJournalHeader[] = "quizhost update journal 1";

// What the journal holds: the swap to carry out and how to finish it.
struct Journal {
  bool forward = true;  // false: the swap failed and is being undone
  std::string version;
  std::string archive;
  std::vector<std::string> new_folders;     // folders the swap creates
  std::vector<std::string> replaced_files;  // files whose old version goes to the backup
  std::vector<std::string> new_files;       // files that did not exist before
};

// One installation's update folders, and the hook every mutating file operation passes.
class Installer {
 public:
  Installer(const std::string& install_dir, const InstallOptions& options)
      : dir_(install_dir), options_(options) {}

  std::string Installed(const std::string& p) const { return dir_ + "/" + p; }
  std::string Staged(const std::string& p) const { return dir_ + "/" + kStagingFolder + "/" + p; }
  std::string Backup(const std::string& p) const { return dir_ + "/" + kBackupFolder + "/" + p; }
  std::string JournalPath() const { return dir_ + "/" + kJournalFile; }

  bool Step() {
    int injected = options_.before_file_operation ? options_.before_file_operation() : 0;
    if (injected != 0) errno = injected;
    return injected == 0;
  }
  bool Rename(const std::string& from, const std::string& to) {
    return Step() && std::rename(from.c_str(), to.c_str()) == 0;
  }
  bool Unlink(const std::string& path) { return Step() && unlink(path.c_str()) == 0; }
  bool MakeFolders(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    if (!Step()) return false;
    std::filesystem::create_directories(path, error);
    return !error;
  }
  bool RemoveTree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return true;
    if (!Step()) return false;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
  }

  // The journal is replaced as a whole: written beside, flushed to disk, renamed over.
  bool WriteJournal(const Journal& journal) {
    std::ostringstream text;
    text << kJournalHeader << "\n" << (journal.forward ? "forward" : "back") << "\n"
         << "version " << journal.version << "\n" << "archive " << journal.archive << "\n";
    for (const std::string& p : journal.new_folders) text << "d " << p << "\n";
    for (const std::string& p : journal.replaced_files) text << "r " << p << "\n";
    for (const std::string& p : journal.new_files) text << "n " << p << "\n";
    text << "end\n";
    std::string temp = JournalPath() + ".tmp";
    if (!Step()) return false;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string data = text.str();
    bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) &&
              fsync(fd) == 0;
    close(fd);
    if (ok && Rename(temp, JournalPath())) {
      SyncFolder();
      return true;
    }
    unlink(temp.c_str());
    return false;
  }

  void SyncFolder() {
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      syncfs(fd);
      close(fd);
    }
  }

  // Carries the swap forward: every staged file into place, the old one to the backup first.
  bool Forward(const Journal& journal) {
    for (const std::string& p : journal.new_folders)
      if (!MakeFolders(Installed(p))) return false;
    for (const std::string& p : journal.replaced_files) {
      if (!Exists(Staged(p))) continue;  // already swapped
      if (!Exists(Backup(p))) {
        if (!MakeFolders(std::filesystem::path(Backup(p)).parent_path()) ||
            !Rename(Installed(p), Backup(p)))
          return false;
      }
      if (!Rename(Staged(p), Installed(p))) return false;
    }
    for (const std::string& p : journal.new_files) {
      if (Exists(Staged(p)) && !Rename(Staged(p), Installed(p))) return false;
    }
    return true;
  }

  // Undoes the swap: new files out, old files back from the backup, created folders removed.
  bool Back(const Journal& journal) {
    for (auto p = journal.replaced_files.rbegin(); p != journal.replaced_files.rend(); ++p) {
      if (!Exists(Backup(*p))) continue;  // the old file never left
      if (Exists(Installed(*p)) && !Unlink(Installed(*p))) return false;
      if (!Rename(Backup(*p), Installed(*p))) return false;
    }
    for (const std::string& p : journal.new_files) {
      if (!Exists(Staged(p)) && Exists(Installed(p)) && !Unlink(Installed(p))) return false;
    }
    for (auto p = journal.new_folders.rbegin(); p != journal.new_folders.rend(); ++p) {
      if (!Step()) return false;
      rmdir(Installed(*p).c_str());  // only when empty: something else may have arrived there
    }
    return true;
  }

  bool RecordVersion(const std::string& version) {
    if (!Step()) return false;
    if (options_.record_version) return options_.record_version(version);
    std::string config = dir_ + "/conf/global.ini";
    if (!Exists(config)) config += "-dist";
    IniFile file(config);
    return !file.exists() || ProfileWriteString(file.path(), "version", "version", version);
  }

  // After a forward swap: the version, the archive, the journal, then the leftovers.
  bool Finish(const Journal& journal) {
    if (!RecordVersion(journal.version)) return false;
    struct stat info {};
    if (!journal.archive.empty() && lstat(journal.archive.c_str(), &info) == 0 &&
        !Unlink(journal.archive))
      return false;
    if (!Unlink(JournalPath())) return false;
    SyncFolder();
    RemoveTree(Installed(kStagingFolder));
    RemoveTree(Installed(kBackupFolder));
    return true;
  }

  // After a backward swap: the journal, then the leftovers.
  bool Abandon() {
    if (!Unlink(JournalPath())) return false;
    RemoveTree(Installed(kStagingFolder));
    RemoveTree(Installed(kBackupFolder));
    return true;
  }

  static bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
  }

 private:
  std::string dir_;
  const InstallOptions& options_;
};

bool ReadJournal(const std::string& path, Journal* journal) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return false;
  if (!std::getline(in, line) || (line != "forward" && line != "back")) return false;
  journal->forward = line == "forward";
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    if (line.rfind("version ", 0) == 0) {
      journal->version = line.substr(8);
    } else if (line.rfind("archive ", 0) == 0) {
      journal->archive = line.substr(8);
    } else if (line.size() > 2 && line[1] == ' ') {
      std::string p = line.substr(2);
      // Only names of the kind the archive check lets through are carried out.
      if (p.empty() || p[0] == '/' || ("/" + p + "/").find("/../") != std::string::npos) return false;
      if (line[0] == 'd') journal->new_folders.push_back(p);
      else if (line[0] == 'r') journal->replaced_files.push_back(p);
      else if (line[0] == 'n') journal->new_files.push_back(p);
      else return false;
    } else {
      return false;
    }
  }
  return ended;
}

// Whether `path` (relative to the installation) names a folder that does not exist yet.
void CollectNewFolders(const std::string& install_dir, const std::string& path,
                       std::vector<std::string>* folders) {
  for (std::size_t pos = path.find('/'); ; pos = path.find('/', pos + 1)) {
    std::string folder = path.substr(0, pos);
    if (!Installer::Exists(install_dir + "/" + folder) &&
        std::find(folders->begin(), folders->end(), folder) == folders->end())
      folders->push_back(folder);
    if (pos == std::string::npos) return;
  }
}

}  // namespace

InstallResult InstallArchive(const std::string& archive, const std::string& version,
                             const std::string& install_dir, const InstallOptions& options,
                             const UnzipCallback& report) {
  auto fail = [&](int code, const std::string& message) {
    LogLine(message);
    if (report) report(UnzipReport{code, message});
  };
  Installer installer(install_dir, options);

  // Every entry is checked against the installation before anything is written.
  ArchiveCheck check = CheckUpdateArchive(archive, install_dir, install_dir, options.limits);
  if (!check.opened) {
    fail(check.open_error, check.open_message);
    return InstallResult::kRefused;
  }
  if (!check.refused.empty()) {
    fail(kUnzipRefused, RefusedList(check));
    return InstallResult::kRefused;
  }

  // Unpacked into the staging folder, which a failure simply removes.
  std::string staging = installer.Installed(kStagingFolder);
  if (!installer.RemoveTree(staging) || !installer.RemoveTree(installer.Installed(kBackupFolder)) ||
      !installer.MakeFolders(staging)) {
    fail(kUnzipWriteFailed, staging + ": " + std::strerror(errno));
    installer.RemoveTree(staging);
    return InstallResult::kFailed;
  }
  int failures = 0;
  CInfoZip zip([&](const UnzipReport& failure) {
    ++failures;
    fail(failure.error_code, failure.message);
    return 0;
  });
  zip.set_limits(options.limits);
  zip.set_file_operation_hook(options.before_file_operation);
  zip.ExtractAll(archive, staging);
  if (failures > 0) {
    installer.RemoveTree(staging);
    return InstallResult::kFailed;
  }

  Journal journal;
  journal.version = version;
  journal.archive = archive;
  for (const ArchiveEntry& entry : check.entries) {
    if (entry.folder) {
      CollectNewFolders(install_dir, entry.path, &journal.new_folders);
      continue;
    }
    std::size_t slash = entry.path.rfind('/');
    if (slash != std::string::npos)
      CollectNewFolders(install_dir, entry.path.substr(0, slash), &journal.new_folders);
    struct stat installed {};
    if (lstat(installer.Installed(entry.path).c_str(), &installed) == 0) {
      journal.replaced_files.push_back(entry.path);
      // An entry without recorded permissions (made on Windows) keeps those of the file it
      // replaces, so an updated program stays executable.
      if (entry.mode == 0) chmod(installer.Staged(entry.path).c_str(), installed.st_mode & 0777);
    } else {
      journal.new_files.push_back(entry.path);
    }
  }
  // The staged files reach the disk before the journal that promises them.
  installer.SyncFolder();
  if (!installer.WriteJournal(journal)) {
    fail(kUnzipWriteFailed, installer.JournalPath() + ": " + std::strerror(errno));
    unlink((installer.JournalPath() + ".tmp").c_str());
    installer.RemoveTree(staging);
    return InstallResult::kFailed;
  }
  if (installer.Forward(journal) && installer.RecordVersion(journal.version)) {
    // Every file is new and the version recorded. Should removing the archive or the journal fail,
    // the journal stays and the next start finishes the job (recording the version again is
    // harmless).
    installer.Finish(journal);
    return InstallResult::kInstalled;
  }

  // The swap failed part-way: undo it. A failure here leaves the journal for the next start.
  fail(kUnzipWriteFailed, install_dir + ": " + std::strerror(errno));
  journal.forward = false;
  if (installer.WriteJournal(journal) && installer.Back(journal)) installer.Abandon();
  return InstallResult::kFailed;
}

RecoveryResult RecoverInterruptedUpdate(const std::string& install_dir,
                                        const InstallOptions& options) {
  Installer installer(install_dir, options);
  std::string journal_path = installer.JournalPath();
  if (!Installer::Exists(journal_path)) {
    // An update that stopped before its journal was written changed nothing but its own folders.
    bool leftovers = Installer::Exists(installer.Installed(kStagingFolder)) ||
                     Installer::Exists(installer.Installed(kBackupFolder)) ||
                     Installer::Exists(journal_path + ".tmp");
    if (!leftovers) return RecoveryResult::kNothing;
    unlink((journal_path + ".tmp").c_str());
    installer.RemoveTree(installer.Installed(kStagingFolder));
    installer.RemoveTree(installer.Installed(kBackupFolder));
    LogLine(FixedText(TextId::kUpdateLogRecoveryCleanedUp));
    return RecoveryResult::kCleanedUp;
  }
  Journal journal;
  if (!ReadJournal(journal_path, &journal)) {
    LogLine(FixedText(TextId::kUpdateLogRecoveryFailed) + " " + journal_path);
    return RecoveryResult::kFailed;
  }
  unlink((journal_path + ".tmp").c_str());
  if (journal.forward) {
    if (installer.Forward(journal) && installer.Finish(journal)) {
      LogLine(FixedText(TextId::kUpdateLogRecoveryCompleted) + " " + journal.version);
      return RecoveryResult::kCompleted;
    }
  } else if (installer.Back(journal) && installer.Abandon()) {
    LogLine(FixedText(TextId::kUpdateLogRecoveryRolledBack) + " " + journal.version);
    return RecoveryResult::kRolledBack;
  }
  LogLine(FixedText(TextId::kUpdateLogRecoveryFailed) + " " + std::strerror(errno));
  return RecoveryResult::kFailed;
}
