// The updater's archive extractor. It unpacks every entry of a zip archive into a folder and reports
// each failure with a number and a text through a callback, one report per failure. Entries that
// would land outside the folder (absolute paths, ".." components) and symbolic links are refused and
// reported; every file is written under a temporary name and renamed over the old one, so an
// interrupted run leaves whole files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
};

// "Zip error %d:\n%s", cut to 1023 bytes.
std::string FormatUnzipError(const UnzipReport& report);

class CInfoZip {
 public:
  explicit CInfoZip(UnzipCallback callback);
  virtual ~CInfoZip() = default;
  CInfoZip(const CInfoZip&) = delete;
  CInfoZip& operator=(const CInfoZip&) = delete;

  // Binds the extractor. The zip library is linked in, so this fails only if it cannot work at all.
  bool PrepareUnzip();
  // Extracts every entry of `archive` with `target` as the current folder for the call (the previous
  // current folder is restored). Returns true whatever happened; failures go to the callback and are
  // counted in reported_errors().
  bool ExtractAll(const std::string& archive, const std::string& target);

  int error_code() const { return error_code_; }
  int reported_errors() const { return reported_errors_; }
  // Most bytes one archive may unpack to (a guard against archive bombs).
  void set_max_total_bytes(std::uint64_t bytes) { max_total_bytes_ = bytes; }

 private:
  void Report(int code, const std::string& message);

  UnzipCallback callback_;
  int error_code_ = 0;
  int reported_errors_ = 0;
  bool prepared_ = false;
  std::uint64_t max_total_bytes_ = std::uint64_t{8} << 30;
};
