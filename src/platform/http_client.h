// Blocking HTTP on libcurl: exchanges with the local web application, and the update worker's
// transfers. The exchanges speak HTTP/1.0, open and close their own connection, and take bodies byte
// for byte (no code-page conversion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class IniFile;

// Form fields, sent in ascending byte-wise order of their names.
using FormFields = std::map<std::string, std::string>;

// How long an exchange may take and how much it may bring back, so that a dead or misbehaving server
// cannot freeze the caller or exhaust memory. A reply larger than max_reply_bytes, or an exchange that
// runs past its time-outs, ends as a transport error.
struct HttpLimits {
  long connect_timeout_ms = 60000;   // establishing the connection
  long transfer_timeout_ms = 30000;  // the exchange once connected
  std::size_t max_reply_bytes = 16u << 20;
};

// The limits from settings [platform] http_connect_timeout and http_timeout (seconds) of `config`;
// the defaults above for absent or non-positive values.
HttpLimits HttpLimitsFromConfig(const IniFile& config);

// Body of a GET of "/" + path from host:port, with the program's own name as agent. Empty for any
// status other than 200; after a transport error, whatever had arrived before it.
std::string HttpGet(const std::string& host, int port, const std::string& path);
std::string HttpGet(const std::string& host, int port, const std::string& path, const HttpLimits& limits);

// Reply to a POST of the form `fields` to `path` (used as given, no slash added), agent "session".
// Empty for any status other than 200; after a transport error the text
// "Internet Exception\r\nm_dwError<code>,m_dwContextError1" with the client library's error code.
std::string HttpPostForm(const std::string& host, int port, const std::string& path, const FormFields& fields);
std::string HttpPostForm(const std::string& host, int port, const std::string& path, const FormFields& fields,
                         const HttpLimits& limits);

// application/x-www-form-urlencoded body of `fields`: name=value pairs joined by "&" in name order,
// names and values percent-encoded byte for byte (space as "+"), so that "&", "=", "+", "%" and GBK
// bytes reach the server's form parser unchanged.
std::string EncodeFormBody(const FormFields& fields);

// `text` with every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") and those of
// `also_keep` written as %XX: a value in a query string, or with "/" a path in a file address.
std::string PercentEncode(std::string_view text, std::string_view also_keep = {});

// The update worker's transfers: the check request and the archive download with resume. Only http
// and https are followed, redirects included.
//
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
