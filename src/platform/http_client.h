// Blocking HTTP exchanges with the local web application, on libcurl. Both calls speak HTTP/1.0,
// open and close their own connection, and take bodies byte for byte (no code-page conversion).
#pragma once

#include <cstddef>
#include <map>
#include <string>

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
