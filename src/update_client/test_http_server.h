// A small HTTP/1.1 server for the update tests: one request per connection, answers from a table of
// routes, records every request it saw. Serves ranges only when asked to, and can cut a body short.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Owns a loopback listening socket and one thread that serves connections one at a time; routes
// and the request log are shared with the test thread under mutex_.
class TestHttpServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    std::string location;       // for redirects
    bool honour_range = false;  // answer "Range: bytes=N-" with 206
    long cut_after = -1;        // close the connection after this many body bytes
    int stall_ms = 0;           // pause after the headers, before the body
    long content_length = -1;   // announce this Content-Length instead of the body's
    std::string range_total;    // announce this Content-Range total (e.g. "*") instead of the size
  };
  static Route Answer(int status, std::string body, std::string location = "") {
    Route route;
    route.status = status;
    route.body = std::move(body);
    route.location = std::move(location);
    return route;
  }
  struct Request {
    std::string target;  // path and query as sent
    std::string range;   // value of the Range header, empty when none
  };

  TestHttpServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back
    // into port_ for Url.
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listen_fd_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TestHttpServer() {
    // stopping_ is set before the socket is shut so that the failing accept4 ends the serve loop
    // and join returns; a connection being handled finishes first.
    stopping_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void SetRoute(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stopping_) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Handle(fd);
      close(fd);
    }
  }

  static void SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
      ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
      // A send error or closed peer drops the rest silently; MSG_NOSIGNAL keeps a closed peer from
      // raising SIGPIPE.
      if (sent <= 0) return;
      data += sent;
      n -= static_cast<size_t>(sent);
    }
  }

  void Handle(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) head.push_back(c);
    Request request;
    std::size_t space = head.find(' ');
    // The target is the text between the first two spaces: "GET /check?os=x HTTP/1.1" gives
    // "/check?os=x".
    request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    std::size_t range_at = head.find("\r\nRange: ");
    if (range_at != std::string::npos) {
      std::size_t start = range_at + 9;
      request.range = head.substr(start, head.find("\r\n", start) - start);
    }
    Route route;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      // Routes match on the path alone, without the query; an unknown path answers 404 "not
      // found".
      std::string path = request.target.substr(0, request.target.find('?'));
      auto found = routes_.find(path);
      if (found == routes_.end()) {
        route.status = 404;
        route.body = "not found";
      } else {
        route = found->second;
      }
    }
    std::string body = route.body;
    int status = route.status;
    std::string extra;
    long long first = 0;
    if (route.honour_range && status == 200 &&
        std::sscanf(request.range.c_str(), "bytes=%lld-", &first) == 1) {
      if (first >= static_cast<long long>(body.size())) {
        status = 416;
        extra = "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
        body.clear();
      } else {
        status = 206;
        // A 10-byte body with "bytes=4-" gives 206, "Content-Range: bytes 4-9/10" and the last six
        // bytes; range_total replaces only the total after the slash.
        extra = "Content-Range: bytes " + std::to_string(first) + "-" +
                std::to_string(body.size() - 1) + "/" +
                (route.range_total.empty() ? std::to_string(body.size()) : route.range_total) +
                "\r\n";
        body = body.substr(first);
      }
    }
    if (!route.location.empty()) extra += "Location: " + route.location + "\r\n";
    // A content_length below the body size shortens the body itself, so the announced and sent
    // lengths stay equal; a larger value is ignored.
    if (route.content_length >= 0 && route.content_length < static_cast<long>(body.size()))
      body.resize(static_cast<size_t>(route.content_length));
    std::string response = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n" + extra +
                           "Connection: close\r\n\r\n";
    SendAll(fd, response.data(), response.size());
    if (route.stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.stall_ms));
    // cut_after caps what is sent while Content-Length still announces the whole body: a 100-byte
    // body with cut_after 40 sends 40 bytes, then the connection closes.
    size_t length = route.cut_after >= 0 ? std::min<size_t>(route.cut_after, body.size()) : body.size();
    SendAll(fd, body.data(), length);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
};
