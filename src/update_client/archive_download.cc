#include "update_client/archive_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/curl_library.h"

namespace {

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

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t written = write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= static_cast<size_t>(written);
  }
  return true;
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
  if (!WriteAll(t->fd, data, n)) return 0;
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

std::string Sha256OfFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  char buffer[65536];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(n)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}
