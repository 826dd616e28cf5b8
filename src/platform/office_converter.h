// A kept-alive LibreOffice for converting legacy documents: one office process per grading process,
// started on first need (or ahead of it with start()), with a private profile in a private folder,
// driven through UNO over a named pipe. Each file is loaded and stored with an explicit export
// filter inside a private temporary folder under a time limit. An office that dies or hangs is
// killed and started again once and the file retried; a file that brings it down twice fails.
//
// The office runs in a process group of its own and is killed with us: by the destructor, and by
// the kernel when the thread that started it ends (so a crash or SIGTERM leaves nothing behind).
// Only the office we started is ever signalled.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/document_converter.h"
#include "platform/process.h"

class OfficeConverter {
 public:
  OfficeConverter();
  ~OfficeConverter();
  OfficeConverter(const OfficeConverter&) = delete;
  OfficeConverter& operator=(const OfficeConverter&) = delete;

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

  struct Session;  // the UNO connection (office_converter.cc)

 private:
  bool startLocked(std::string* error);
  bool connectLocked(std::string* error);
  void stopLocked();
  // One conversion attempt: 1 converted, 0 the file failed (office alive), -1 the office died or hung.
  int convertOnce(const std::string& input, const std::string& output, const std::string& target_extension,
                  int timeout_ms, std::string* error);

  mutable std::mutex mutex_;
  std::string folder_;    // private folder: profile and conversions; removed by the destructor
  std::string pipe_name_;
  std::atomic<ProcessId> pid_{0};  // read without the lock, so it can be watched during a conversion
  int start_timeout_ms_ = 120000;
  int conversions_ = 0;
  std::unique_ptr<Session> session_;
};

// The process's own converter, created on first use and stopped when the process ends. The document
// models convert through it; the shell and the batch workers start it early with start().
OfficeConverter& ProcessOfficeConverter();
