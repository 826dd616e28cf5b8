#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Loops because send may write only part of the data. MSG_NOSIGNAL keeps a peer that already
// closed from raising SIGPIPE in the test program; on any send error the rest is dropped.
void SendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return;
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
}

// The value of header `name` in `head` (case-insensitive name), empty when absent.
std::string HeaderValue(const std::string& head, const char* name) {
  // Only text after a CRLF is taken as a header line, so the request line never matches; "GET /
  // HTTP/1.1\r\nRange: bytes=5-" gives "bytes=5-" for "Range".
  std::size_t length = std::char_traits<char>::length(name);
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    std::size_t start = at + 2;
    // The size check keeps head[start + length] inside the string before the colon is tested.
    if (head.size() - start > length && strncasecmp(head.c_str() + start, name, length) == 0 &&
        head[start + length] == ':') {
      std::size_t value = head.find_first_not_of(' ', start + length + 1);
      std::size_t end = head.find("\r\n", start);
      if (value == std::string::npos || value > end) return "";
      return head.substr(value, end - value);
    }
  }
  return "";
}

LoopbackHttpServer::Request Parse(const std::string& raw) {
  LoopbackHttpServer::Request request;
  request.raw = raw;
  // Only the head is parsed; the body stays in raw. Without a blank line, the whole data counts as
  // the head.
  std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  std::size_t space = head.find(' ');
  request.method = head.substr(0, space);
  if (space != std::string::npos) {
    std::size_t end = head.find(' ', space + 1);
    // The target lies between the first two spaces; a request line with no second space gives the
    // rest of the line.
    request.target = head.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
  }
  request.range = HeaderValue(head, "Range");
  return request;
}

}  // namespace

LoopbackHttpServer::Route LoopbackHttpServer::Answer(int status, std::string body, std::string location) {
  Route route;
  route.status = status;
  route.body = std::move(body);
  route.location = std::move(location);
  return route;
}

// An empty Handler makes Serve answer from the route table.
LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(Handler()) {}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  // Port 0 from the zeroed address lets the kernel choose; getsockname reads the choice back, and
  // the thread starts only after port_ is set.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // stop_ is set before joining so that WaitReadable and the hold loop return; the listener is
  // closed only once Serve no longer uses it.
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::SetRoute(const std::string& path, Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(route);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackHttpServer::raw_requests() {
  std::vector<std::string> raw;
  for (const Request& request : requests()) raw.push_back(request.raw);
  return raw;
}

std::string LoopbackHttpServer::Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string LoopbackHttpServer::NotFound() { return "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"; }

// Waits in 50 ms slices so a stop is noticed; any poll event, including a hangup, counts as
// readable.
bool LoopbackHttpServer::WaitReadable(int fd) {
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

// Reads the head and, when it declares one, the body.
std::string LoopbackHttpServer::ReadRequest(int fd) {
  std::string data;
  char buffer[4096];
  // wanted is set once the head is complete: with the head ending at 40 and "Content-Length: 10",
  // it is 40 + 4 + 10 = 54. Without the header, strtoul gives 0 and reading stops at the blank
  // line.
  std::size_t wanted = std::string::npos;
  while (WaitReadable(fd)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    std::size_t head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos && wanted == std::string::npos) {
      std::string length = HeaderValue(data.substr(0, head_end), "Content-Length");
      wanted = head_end + 4 + std::strtoul(length.c_str(), nullptr, 10);
    }
    if (wanted != std::string::npos && data.size() >= wanted) break;
  }
  return data;
}

LoopbackHttpServer::Reply LoopbackHttpServer::FromRoutes(const Request& request) {
  Route route;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The query is cut off before lookup, so "/f?x=1" uses the route of "/f".
    auto found = routes_.find(request.target.substr(0, request.target.find('?')));
    if (found == routes_.end()) {
      route = Answer(404, "not found");
    } else {
      // The route is copied so the lock is released before the reply is built.
      route = found->second;
    }
  }
  std::string body = route.body;
  int status = route.status;
  std::string extra;
  long long first = 0;
  if (route.honour_range && status == 200 && std::sscanf(request.range.c_str(), "bytes=%lld-", &first) == 1) {
    if (first >= static_cast<long long>(body.size())) {
      status = 416;
      extra = "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
      body.clear();
    } else {
      status = 206;
      extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1) + "/" +
              (route.range_total.empty() ? std::to_string(body.size()) : route.range_total) + "\r\n";
      body = body.substr(first);
    }
  }
  if (!route.location.empty()) extra += "Location: " + route.location + "\r\n";
  // Shortens the body before Content-Length is written, so the header announces the shortened
  // size.
  if (route.content_length >= 0 && route.content_length < static_cast<long>(body.size()))
    body.resize(static_cast<std::size_t>(route.content_length));
  Reply reply;
  reply.bytes = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n" + extra + "Connection: close\r\n\r\n";
  if (route.stall_ms > 0) {
    reply.pause_at = reply.bytes.size();
    reply.pause_ms = route.stall_ms;
  }
  // cut_after leaves Content-Length at the full size but sends fewer bytes: with a 100-byte body
  // and cut_after 10, 10 bytes follow the headers.
  std::size_t length = route.cut_after >= 0 ? std::min<std::size_t>(route.cut_after, body.size()) : body.size();
  reply.bytes.append(body, 0, length);
  return reply;
}

void LoopbackHttpServer::Serve() {
  while (WaitReadable(listener_)) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The request is recorded before it is answered, so a test sees it even while the reply is
    // held.
    Request request = Parse(ReadRequest(fd));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    Reply reply = handler_ ? handler_(request) : FromRoutes(request);
    // A held reply sends nothing and closes only when the server stops.
    if (reply.hold) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      // When pause_at is npos, first is the whole reply, so the second send writes nothing.
      std::size_t first = std::min(reply.pause_at, reply.bytes.size());
      SendAll(fd, reply.bytes.data(), first);
      if (reply.pause_ms > 0 && reply.pause_at != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.pause_ms));
      SendAll(fd, reply.bytes.data() + first, reply.bytes.size() - first);
    }
    close(fd);
  }
}
