// Where a long run writes its results, line by line: standard output, or a named file that is
// created new, replaced, or continued after the part an earlier run completed.
#pragma once

#include <cstdint>
#include <string>

class OutputFile {
 public:
  enum class Opening { kNew, kReplace, kContinue };
  enum class Opened { kYes, kExists, kFailed };

  OutputFile();  // standard output
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` instead. kNew refuses (kExists) a regular file that is already there; a device or
  // FIFO is written to. kReplace empties the file. kContinue keeps its first `keep_size` bytes and
  // writes after them. On kFailed, *error says why.
  Opened open(const std::string& path, Opening how, std::uint64_t keep_size, std::string* error);
  // Writes all of `data`; false when it could not.
  bool write(const std::string& data);

 private:
  std::intptr_t handle_;  // the system's handle
  bool owned_ = false;
};

// Whether standard error is a terminal on which a progress line can be redrawn in place ("\r" and
// the erase-to-end-of-line sequence).
bool ProgressLineShows();
