// A kept-alive LibreOffice for converting legacy documents: one office process per grading process
// (or one shared by the converters of a batch), started on first need (or ahead of it with start()),
// with a locked-down private profile in a private folder, without network access where the system
// allows it, driven through UNO over a named pipe. The UNO binding is a library of its own, opened
// on the first conversion (office_binding.h). Each file is loaded and stored with an explicit export
// filter inside a private temporary folder under a time limit. An office that dies or hangs is
// killed and started again once and the file retried; a file that brings it down twice fails.
//
// The office runs in a process group of its own and is killed with us: by the destructor, and by
// the kernel when the thread that started it ends. Its folder and pipes go with it; what an owner
// that was killed left behind is removed by the next converter's start (office_leftovers.h).
// Only the office we (or the converters we share with) started is ever signalled.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/document_converter.h"
#include "platform/process.h"

class OfficeSession;

// The folder of the installed office's programs (soffice.bin with its fundamentalrc), found through
// soffice on PATH; empty when there is none.
std::string OfficeProgramFolder();

class OfficeConverter {
 public:
  OfficeConverter();
  ~OfficeConverter();
  OfficeConverter(const OfficeConverter&) = delete;
  OfficeConverter& operator=(const OfficeConverter&) = delete;

  // Uses the office of `folder` (made with MakeOfficeFolder) together with every other converter,
  // in any process, given the same folder: one office runs for all of them and converts one file at
  // a time. Call before the first conversion.
  void shareOffice(const std::string& folder);

  // Starts the office without waiting for it, so that a later conversion need not wait for its
  // start-up. Does nothing when it runs already or no office is installed.
  void start();

  // Converts `source` to `target_extension` ("docx" or "xlsx") within timeout_ms. On failure the
  // result's path is empty and its error() says why.
  ConvertedDocument convert(const std::string& source, const std::string& target_extension, int timeout_ms);

  // Stops the office (it is started again on the next need).
  void stop();

  // The running office's process id, 0 when none runs.
  ProcessId officePid() const;

  // How long a start may take before the office is given up; the default suits a cold machine.
  void setStartTimeout(int ms) { start_timeout_ms_ = ms; }

 private:
  bool prepareFolderLocked(std::string* error);
  bool startLocked(std::string* error);
  bool connectLocked(std::string* error);
  bool officeAliveLocked(int* exit_code);
  void adoptSharedOfficeLocked();
  void publishSharedOfficeLocked();
  void stopLocked();
  // One conversion attempt: 1 converted, 0 the file failed (office alive), -1 the office died or hung.
  int convertOnce(const std::string& input, const std::string& output, const std::string& target_extension,
                  int timeout_ms, std::string* error);

  mutable std::mutex mutex_;
  std::string folder_;         // private folder: profile, pipes record, conversions
  bool shared_ = false;        // folder_ belongs to the batch, not to this converter
  std::string program_folder_;
  std::string pipe_name_;
  std::atomic<ProcessId> pid_{0};  // read without the lock, so it can be watched during a conversion
  bool own_office_ = false;    // pid_ is our child
  int start_timeout_ms_ = 120000;
  std::unique_ptr<OfficeSession> session_;
};

// The process's own converter, created on first use and stopped when the process ends. The document
// models convert through it; the shell and the batch workers start it early with start().
OfficeConverter& ProcessOfficeConverter();
