// HTTP transfers of the update worker (libcurl): the check request and the archive download with
// resume. Only http and https are followed, redirects included.
#pragma once

#include <cstdint>
#include <string>

// First line of the body at `address` (without its line end), or false when the request failed, the
// line is longer than `max_line` bytes, or nothing arrived within the time-outs.
bool FetchFirstLine(const std::string& address, std::string* line, std::size_t max_line = 65536);

struct DownloadLimits {
  std::int64_t max_file_bytes = std::int64_t{2} << 30;  // a larger archive is refused
  long connect_timeout_s = 30;
  long stall_timeout_s = 60;  // the transfer ends when no byte arrives for this long
  int chunk_sleep_ms = 10;    // pause after every chunk so the download stays in the background
};

// Downloads `address` into the open file `fd` whose first `offset` bytes hold an earlier part of the
// same archive. With offset > 0 the request carries "Range: bytes=<offset>-"; a partial answer (206)
// starting at `offset` is appended, a whole answer (200) replaces the file's content, "range not
// satisfiable" (416) restarts the download once without a range. Returns true only when the transfer
// ended without error and every announced byte arrived; after a failure the file keeps what arrived.
bool DownloadArchive(const std::string& address, int fd, std::int64_t offset,
                     const DownloadLimits& limits = {});

// SHA-256 of a file's content in lower-case hexadecimal; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
