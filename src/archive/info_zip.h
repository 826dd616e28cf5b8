// The updater's archive extractor. Before anything is written, every entry of the archive is checked
// against the rules below; when any entry is refused, nothing is written and all refused names are
// reported together in one report. Otherwise every entry is unpacked into a folder (each file under a
// temporary name, then renamed), counting the bytes actually written against the limits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct UnzipReport {
  int error_code = 0;  // 0: nothing to report
  std::string message;
};
// Called synchronously for each failure; its result is ignored.
using UnzipCallback = std::function<int(const UnzipReport&)>;

// Codes of the failures the extractor finds itself; below 100 are libzip's own error codes.
enum UnzipErrorCode {
  kUnzipUnsafePath = 101,      // absolute path or ".." component
  kUnzipSymbolicLink = 102,    // entry is a symbolic link
  kUnzipWriteFailed = 103,     // a folder or file could not be written
  kUnzipTooLarge = 104,        // the archive unpacks to more than the limit
  kUnzipTargetMissing = 105,   // the target folder cannot be entered
  kUnzipRefused = 106,         // one or more entries break the rules: the message lists them all
};

// What an update archive may hold.
struct ArchiveLimits {
  std::uint64_t max_total_bytes = std::uint64_t{8} << 30;  // all entries together
  std::uint64_t max_entry_bytes = std::uint64_t{2} << 30;  // one entry
  std::uint64_t max_entries = 100000;
  std::size_t max_name_bytes = 255;   // one path component (the file systems' limit)
  std::size_t max_path_bytes = 1024;  // the whole relative path
  std::uint64_t spare_disk_bytes = std::uint64_t{1} << 20;  // free space left after unpacking
};

// One entry that passed the rules.
struct ArchiveEntry {
  long long index = 0;    // in the archive
  std::string path;       // relative, "/" separators, UTF-8, no "." or ".." components
  bool folder = false;
  mode_t mode = 0644;     // permissions for a file
  std::uint64_t size = 0; // as declared
};

struct ArchiveCheck {
  bool opened = false;
  int open_error = 0;               // libzip's code when the archive cannot be opened
  std::string open_message;
  std::vector<ArchiveEntry> entries;
  std::vector<std::string> refused;  // "name: reason", one per refused entry or rule
  std::uint64_t total_bytes = 0;     // declared, files only
  bool ok() const { return opened && refused.empty(); }
};

// Opens `archive` and checks every entry: a safe relative name (no absolute path, drive letter, ".."
// component, control byte, or reserved update name; within the length limits), no link or special
// file, no duplicate, no file where a folder is (in the archive or, when `install_dir` is not empty,
// in that installation), declared sizes within the limits, and enough free space in `space_dir`
// (skipped when empty).
ArchiveCheck CheckUpdateArchive(const std::string& archive, const std::string& install_dir,
                                const std::string& space_dir, const ArchiveLimits& limits = {});

// The refused names as one text, one per line.
std::string RefusedList(const ArchiveCheck& check);

// "Zip error %d:\n%s", cut to 1023 bytes.
std::string FormatUnzipError(const UnzipReport& report);

// Called before each file operation (create, rename, remove, folder creation) of an extraction or
// installation; returns 0 to go on, or an errno value that the operation then fails with. Tests use
// it to inject a full disk or to stop the program at a chosen step.
using FileOperationHook = std::function<int()>;

class CInfoZip {
 public:
  explicit CInfoZip(UnzipCallback callback);
  virtual ~CInfoZip() = default;
  CInfoZip(const CInfoZip&) = delete;
  CInfoZip& operator=(const CInfoZip&) = delete;

  // Binds the extractor. The zip library is linked in, so this fails only if it cannot work at all.
  bool PrepareUnzip();
  // Checks every entry of `archive`, then extracts them all with `target` as the current folder for
  // the call (the previous current folder is restored). Returns true whatever happened; failures go
  // to the callback and are counted in reported_errors().
  bool ExtractAll(const std::string& archive, const std::string& target);

  int error_code() const { return error_code_; }
  int reported_errors() const { return reported_errors_; }
  // Most bytes one archive may unpack to (a guard against archive bombs).
  void set_max_total_bytes(std::uint64_t bytes) { limits_.max_total_bytes = bytes; }
  void set_limits(const ArchiveLimits& limits) { limits_ = limits; }
  const ArchiveLimits& limits() const { return limits_; }
  void set_file_operation_hook(FileOperationHook hook) { hook_ = std::move(hook); }

 private:
  void Report(int code, const std::string& message);

  UnzipCallback callback_;
  int error_code_ = 0;
  int reported_errors_ = 0;
  bool prepared_ = false;
  ArchiveLimits limits_;
  FileOperationHook hook_;
};
