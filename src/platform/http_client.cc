#include "platform/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/fd_write.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "platform/program_name.h"
#include "platform/shared_library.h"

namespace {

// libcurl is opened on the first exchange instead of linked: a program that never speaks HTTP
// (grading from the command line), or a start that has not spoken it yet (the shell before its
// first page), neither loads it nor the libraries it pulls in (TLS, LDAP, SSH and more: tens of
// milliseconds of symbol binding at every start).
struct CurlLibrary {
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// An easy handle that cleans itself up.
struct CurlHandleDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

struct CurlListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl.so.4's functions, the library opened and initialised once, from any thread; null when the
// library or one of the functions is missing.
const CurlLibrary* Curl() {
  // A function-local static: opened once even when threads ask at the same time, and the global
  // initialisation runs before any handle exists.
  static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
    SharedLibrary library("libcurl.so.4");
    static CurlLibrary curl;
    CURLcode (*global_init)(long flags) = nullptr;
    library.bind(global_init, "curl_global_init");
    library.bind(curl.easy_init, "curl_easy_init");
    library.bind(curl.easy_cleanup, "curl_easy_cleanup");
    library.bind(curl.easy_setopt, "curl_easy_setopt");
    library.bind(curl.easy_getinfo, "curl_easy_getinfo");
    library.bind(curl.easy_perform, "curl_easy_perform");
    library.bind(curl.slist_append, "curl_slist_append");
    library.bind(curl.slist_free_all, "curl_slist_free_all");
    if (!library.complete() || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
  }();
  return loaded;
}

// The context value the request was opened with; part of the error text of a failed post.
constexpr unsigned kRequestContext = 1;

struct Reply {
  const CurlLibrary* api = nullptr;
  CURL* curl = nullptr;
  std::string body;
  std::size_t max_bytes = 0;
  bool not_ok = false;     // the status was not 200: the body is not wanted
  bool too_large = false;  // the reply passed max_bytes
};

// Keeps the body of a 200 reply only; anything else ends the transfer at its first byte, since its
// body is dropped anyway.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  size_t n = size * count;
  long status = 0;
  reply->api->easy_getinfo(reply->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    reply->not_ok = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (n > reply->max_bytes - reply->body.size()) {
    reply->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  reply->body.append(data, n);
  return n;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends `text` with every byte that `keep` refuses written as %XX; with `space_as_plus` a blank
// becomes "+" (form bodies).
template <typename Keep>
void AppendPercentEncoded(std::string& out, std::string_view text, Keep keep, bool space_as_plus = false) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else if (space_as_plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// The request target as given, except that bytes which cannot stand in a request line (controls,
// blank, DEL) are percent-encoded: a command taken from a page address must not be able to end the
// request line or add headers.
std::string RequestTarget(const std::string& path) {
  std::string out;
  AppendPercentEncoded(out, path, [](unsigned char c) { return c > 0x20 && c != 0x7F; });
  return out;
}

enum class Outcome { kOk, kNotOk, kTransportError };

struct Exchange {
  Outcome outcome = Outcome::kTransportError;
  CURLcode error = CURLE_OK;
  std::string body;
};

// One HTTP/1.0 exchange. `post_body` is null for a GET.
Exchange Perform(const std::string& host, int port, const std::string& target, const char* agent,
                 const std::string* post_body, const HttpLimits& limits) {
  Exchange result;
  const CurlLibrary* api = Curl();
  if (!api) {
    result.error = CURLE_FAILED_INIT;
    return result;
  }
  CurlHandle curl(api->easy_init(), CurlHandleDeleter{api});
  if (!curl) {
    result.error = CURLE_FAILED_INIT;
    return result;
  }
  // The address names only the server; the request line carries the target as given (see
  // RequestTarget), with or without a leading slash.
  std::string url = StrPrintf("http://%s:%d/", host.c_str(), port);
  std::string request_target = RequestTarget(target);
  Reply reply;
  reply.api = api;
  reply.curl = curl.get();
  reply.max_bytes = limits.max_reply_bytes;

  CurlList headers(nullptr, CurlListDeleter{api});
  auto add_header = [&headers, api](const char* line) {
    curl_slist* list = api->slist_append(headers.get(), line);
    if (list) {
      headers.release();
      headers.reset(list);
    }
  };
  if (post_body) {
    add_header("Accept: text*/*");
    add_header("Content-Type: application/x-www-form-urlencoded");
  } else {
    add_header("Accept:");  // a GET carries no accept types
  }

  CURL* c = curl.get();
  api->easy_setopt(c, CURLOPT_URL, url.c_str());
  api->easy_setopt(c, CURLOPT_REQUEST_TARGET, request_target.c_str());
  api->easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  api->easy_setopt(c, CURLOPT_USERAGENT, agent);
  api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  api->easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.connect_timeout_ms + limits.transfer_timeout_ms);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  if (post_body) {
    api->easy_setopt(c, CURLOPT_POST, 1L);
    api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    api->easy_setopt(c, CURLOPT_POSTFIELDS, post_body->data());
  }

  CURLcode code = api->easy_perform(c);
  long status = 0;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (reply.not_ok || (code == CURLE_OK && status != 200)) {
    result.outcome = Outcome::kNotOk;
  } else if (code == CURLE_OK) {
    result.outcome = Outcome::kOk;
  } else {
    result.outcome = Outcome::kTransportError;
    result.error = reply.too_large ? CURLE_FILESIZE_EXCEEDED : code;
  }
  result.body = std::move(reply.body);
  return result;
}

// Chunk size of the download loop: libcurl's receive buffer is the one buffer every chunk passes
// through, so the archive is never held in memory as a whole.
constexpr long kChunkBytes = 48000;

// Settings every request of the worker shares: no other scheme than http(s), a bounded number of
// redirects, time-outs so a dead or stalled server ends the transfer.
CurlHandle NewRequest(const std::string& address, long connect_timeout_s, long stall_timeout_s) {
  const CurlLibrary* api = Curl();
  CurlHandle curl(api ? api->easy_init() : nullptr, CurlHandleDeleter{api});
  if (!curl) return curl;
  CURL* c = curl.get();
  api->easy_setopt(c, CURLOPT_URL, address.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_timeout_s);
  return curl;
}

struct LineSink {
  std::string* line;
  std::size_t max_line;
  bool done = false;
  bool too_long = false;
};

size_t CollectFirstLine(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<LineSink*>(user);
  size_t n = size * count;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == '\n') {
      sink->done = true;
      return 0;  // the rest of the body is not needed: stop the transfer
    }
    if (sink->line->size() >= sink->max_line) {
      sink->too_long = true;
      return 0;
    }
    sink->line->push_back(data[i]);
  }
  return n;
}

// State of one archive transfer, shared by the header and body callbacks.
struct Transfer {
  const CurlLibrary* api = nullptr;
  CURL* curl = nullptr;
  int fd = -1;
  std::int64_t offset = 0;      // bytes of the file kept from before
  std::int64_t file_size = 0;   // bytes now in the file
  std::int64_t range_start = -1, range_total = -1;  // from Content-Range of the last response
  bool body_started = false;
  bool refused = false;         // the answer's status or range does not fit the file
  std::int64_t received = 0;
  const DownloadLimits* limits = nullptr;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect): forget the last one
    t->range_start = t->range_total = -1;
  } else if (line.size() > 14 && strncasecmp(line.c_str(), "content-range:", 14) == 0) {
    long long first = -1, last = -1, total = -1;
    if (std::sscanf(line.c_str() + 14, " bytes %lld-%lld/%lld", &first, &last, &total) >= 2) {
      t->range_start = first;
      t->range_total = total;
    }
  }
  return size * count;
}

// Decides at the first body byte, when the status and headers are known, where the body goes.
bool StartBody(Transfer* t) {
  long status = 0;
  t->api->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206 && t->offset > 0 && t->range_start == t->offset) {
    if (lseek(t->fd, t->offset, SEEK_SET) < 0) return false;
    t->file_size = t->offset;
    return true;
  }
  if (status == 200) {  // the whole archive: whatever the file held is replaced
    if (ftruncate(t->fd, 0) != 0 || lseek(t->fd, 0, SEEK_SET) < 0) return false;
    t->file_size = 0;
    return true;
  }
  return false;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->body_started) {
    t->body_started = true;
    if (!StartBody(t)) {
      t->refused = true;
      return 0;
    }
  }
  if (t->file_size + static_cast<std::int64_t>(n) > t->limits->max_file_bytes) {
    t->refused = true;
    return 0;
  }
  if (!WriteAllToFd(t->fd, data, n)) return 0;
  t->file_size += static_cast<std::int64_t>(n);
  t->received += static_cast<std::int64_t>(n);
  if (t->limits->chunk_sleep_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(t->limits->chunk_sleep_ms));
  return n;
}

bool TransferOnce(const std::string& address, int fd, std::int64_t offset,
                  const DownloadLimits& limits, bool* restart_without_range) {
  CurlHandle curl = NewRequest(address, limits.connect_timeout_s, limits.stall_timeout_s);
  if (!curl) return false;
  Transfer t;
  t.api = curl.get_deleter().curl;
  t.curl = curl.get();
  t.fd = fd;
  t.offset = offset;
  t.file_size = offset;
  t.limits = &limits;
  CurlList headers(nullptr, CurlListDeleter{t.api});
  if (offset > 0) {
    char range[64];
    std::snprintf(range, sizeof range, "Range: bytes=%lld-", static_cast<long long>(offset));
    headers.reset(t.api->slist_append(nullptr, range));
    t.api->easy_setopt(t.curl, CURLOPT_HTTPHEADER, headers.get());
  }
  t.api->easy_setopt(t.curl, CURLOPT_BUFFERSIZE, kChunkBytes);
  t.api->easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, OnHeader);
  t.api->easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
  t.api->easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, OnBody);
  t.api->easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
  CURLcode result = t.api->easy_perform(t.curl);
  long status = 0;
  t.api->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  *restart_without_range = status == 416 && offset > 0;
  if (result != CURLE_OK || t.refused || t.received == 0) return false;
  // Complete only when the file holds a total the server stated: a partial answer's numeric
  // Content-Range total ("*" states none), or a whole answer's Content-Length (curl already fails a
  // body shorter than that).
  if (status == 206) return t.range_total >= 0 && t.file_size == t.range_total;
  curl_off_t length = -1;
  t.api->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return status == 200 && length >= 0 && t.file_size == length;
}

}  // namespace

HttpLimits HttpLimitsFromConfig(const IniFile& config) {
  HttpLimits limits;
  int connect = config.readIntOr("platform", "http_connect_timeout", INI_ABSENT);
  int transfer = config.readIntOr("platform", "http_timeout", INI_ABSENT);
  // Seconds, capped at a day so the millisecond values cannot overflow.
  if (connect > 0) limits.connect_timeout_ms = std::min(connect, 86400) * 1000L;
  if (transfer > 0) limits.transfer_timeout_ms = std::min(transfer, 86400) * 1000L;
  return limits;
}

std::string HttpGet(const std::string& host, int port, const std::string& path) {
  return HttpGet(host, port, path, HttpLimitsFromConfig(IniFile()));
}

std::string HttpGet(const std::string& host, int port, const std::string& path, const HttpLimits& limits) {
  std::string agent = ProgramName();
  Exchange exchange = Perform(host, port, "/" + path, agent.c_str(), nullptr, limits);
  // A transport error keeps what had arrived before it; a status other than 200 keeps nothing.
  if (exchange.outcome == Outcome::kNotOk) return "";
  return exchange.body;
}

std::string HttpPostForm(const std::string& host, int port, const std::string& path, const FormFields& fields) {
  return HttpPostForm(host, port, path, fields, HttpLimitsFromConfig(IniFile()));
}

std::string HttpPostForm(const std::string& host, int port, const std::string& path, const FormFields& fields,
                         const HttpLimits& limits) {
  std::string body = EncodeFormBody(fields);
  Exchange exchange = Perform(host, port, path, "session", &body, limits);
  switch (exchange.outcome) {
    case Outcome::kOk:
      return exchange.body;
    case Outcome::kNotOk:
      return "";
    case Outcome::kTransportError:
      break;
  }
  return StrPrintf("Internet Exception\r\nm_dwError%u,m_dwContextError%u", static_cast<unsigned>(exchange.error),
                   kRequestContext);
}

std::string EncodeFormBody(const FormFields& fields) {
  auto encode = [](std::string& out, const std::string& text) {
    auto plain = [](unsigned char c) { return IsAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; };
    AppendPercentEncoded(out, text, plain, true);
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    encode(body, name);
    body += '=';
    encode(body, value);
  }
  return body;
}

bool FetchFirstLine(const std::string& address, std::string* line, std::size_t max_line) {
  line->clear();
  CurlHandle curl = NewRequest(address, 30, 60);
  if (!curl) return false;
  const CurlLibrary* api = curl.get_deleter().curl;
  LineSink sink{line, max_line};
  api->easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);
  api->easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectFirstLine);
  api->easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode result = api->easy_perform(curl.get());
  if (sink.too_long) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return result == CURLE_OK || (result == CURLE_WRITE_ERROR && sink.done);
}

bool DownloadArchive(const std::string& address, int fd, std::int64_t offset,
                     const DownloadLimits& limits) {
  bool restart = false;
  if (TransferOnce(address, fd, offset, limits, &restart)) return true;
  if (!restart) return false;
  // The server cannot serve the rest of what the file holds (the file may be longer than the
  // archive): start again from the beginning.
  if (ftruncate(fd, 0) != 0) return false;
  return TransferOnce(address, fd, 0, limits, &restart);
}

std::string PercentEncode(std::string_view text, std::string_view also_keep) {
  std::string out;
  auto kept = [also_keep](unsigned char c) {
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
           also_keep.find(static_cast<char>(c)) != std::string_view::npos;
  };
  AppendPercentEncoded(out, text, kept);
  return out;
}
