#include "platform/http_client.h"

#include <algorithm>
#include <memory>

#include "platform/curl_library.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "platform/program_name.h"

namespace {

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

// The request target as given, except that bytes which cannot stand in a request line (controls,
// blank, DEL) are percent-encoded: a command taken from a page address must not be able to end the
// request line or add headers.
std::string RequestTarget(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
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
  static const char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, const std::string& text) {
    for (unsigned char c : text) {
      bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
                   c == '-' || c == '.' || c == '_';
      if (plain) {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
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
