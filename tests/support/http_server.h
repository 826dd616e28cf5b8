// A loopback HTTP server for tests: records the raw bytes of every request and answers each from
// a table of routes or from the test's own handler. It can misbehave on purpose: hold a connection
// without answering, pause in the middle of an answer, cut an answer short, send bytes that are no
// HTTP at all. One connection at a time, closed after its answer.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
 public:
  struct Request {
    std::string raw;     // head and body as received
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent
    std::string range;   // value of the Range header, empty when none
  };

  // What the server writes back: `bytes` as they are (status line, headers, body), then it closes.
  struct Reply {
    std::string bytes;
    bool hold = false;                          // send nothing; keep the connection until the server stops
    std::size_t pause_at = std::string::npos;   // after this many bytes, pause for pause_ms
    int pause_ms = 0;
  };
  using Handler = std::function<Reply(const Request&)>;

  // An answer of the route table, built into a Reply for each request.
  struct Route {
    int status = 200;
    std::string body;
    std::string location;       // for redirects
    bool honour_range = false;  // answer "Range: bytes=N-" with 206 (or 416 past the end)
    long cut_after = -1;        // close the connection after this many body bytes
    int stall_ms = 0;           // pause after the headers, before the body
    long content_length = -1;   // send only this many body bytes, announced as the whole length
    std::string range_total;    // announce this Content-Range total (e.g. "*") instead of the size
  };
  static Route Answer(int status, std::string body, std::string location = "");

  // With routes (SetRoute); a path without one is answered 404.
  LoopbackHttpServer();
  // Every request answered by `handler`.
  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  void SetRoute(const std::string& path, Route route);
  std::vector<Request> requests();
  std::vector<std::string> raw_requests();  // the `raw` of each

  // Whole replies for handlers.
  static std::string Ok(const std::string& body);
  static std::string NotFound();

 private:
  void Serve();
  bool WaitReadable(int fd);
  std::string ReadRequest(int fd);
  Reply FromRoutes(const Request& request);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
  std::thread thread_;
};
