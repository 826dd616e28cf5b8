// Test helper: a loopback HTTP server that records the raw bytes of every request it receives and
// answers each with whatever the test's handler returns. Only tests include this file.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestingReply {
  std::string bytes;  // written as is, then the connection is closed
  bool hold = false;  // send nothing and keep the connection open until the server stops
};

class TestingHttpServer {
 public:
  using Handler = std::function<TestingReply(const std::string& request)>;

  // Binds loopback port 0 so the kernel picks a free port, reads it back with getsockname, and
  // starts the serving thread only after port_ is set.
  explicit TestingHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve re-checks stop_ at least every 50 ms, so join returns promptly; the listener is closed
  // only after the thread has left it.
  ~TestingHttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  int port() const { return port_; }
  // Returns a copy under the lock because the serving thread appends concurrently.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Content-Length is the body's byte count, letting the client stop reading without waiting for
  // close.
  static std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
  static std::string NotFound() {
    return "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
  }

 private:
  // A 50 ms poll timeout keeps stop_ checked; returns false once the server is stopping.
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  // Reads the head and, when it declares one, the body.
  std::string ReadRequest(int fd) {
    std::string data;
    char buffer[4096];
    // Stays npos until the end of the head is seen; then it holds the total request size.
    size_t wanted = std::string::npos;
    while (WaitReadable(fd)) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // A closed or failed connection ends the read with whatever arrived.
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      size_t head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos && wanted == std::string::npos) {
        size_t length = 0;
        size_t at = data.find("Content-Length: ");
        // The header is matched case-sensitively, and only inside the head; 16 is the length of
        // "Content-Length: ". With the blank line at 40 and "Content-Length: 5", wanted is 40 + 4
        // + 5 = 49.
        if (at != std::string::npos && at < head_end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
        wanted = head_end + 4 + length;
      }
      if (wanted != std::string::npos && data.size() >= wanted) break;
    }
    return data;
  }

  void Serve() {
    // One connection at a time, with the handler running on this thread, so requests are recorded
    // in arrival order.
    while (WaitReadable(listener_)) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the handler runs, so even a held connection appears in requests().
        requests_.push_back(request);
      }
      TestingReply reply = handler_(request);
      if (reply.hold) {
        while (!stop_) usleep(20000);
      } else {
        size_t sent = 0;
        while (sent < reply.bytes.size()) {
          // MSG_NOSIGNAL turns a client that already hung up into an error return instead of
          // SIGPIPE.
          ssize_t n = send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      close(fd);
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
