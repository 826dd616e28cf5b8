// batch [MANIFEST] [-j N] [-o FILE [--resume]] [--shard I/N]: grades a manifest of JSON lines with
// N worker processes, each with its own kept-alive office, and writes one JSON result line per item.
//
// The coordinator reads the manifest, hands one item at a time to each worker over a pipe and
// writes every answer as one complete line the moment it arrives, so an interrupted batch leaves only
// whole lines behind. A worker that dies takes only its current item with it: that item gets an
// error line and a new worker takes over. Workers are tied to the coordinator and die with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "batch/batch_manifest.h"
#include "common/automation_error.h"
#include "common/text.h"
#include "graders/excel/grade_excel.h"
#include "graders/windows/grade_windows.h"
#include "graders/word/grade_word.h"
#include "platform/office_converter.h"
#include "platform/process.h"
#include "cli/tool_support.h"

using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

const char kBatchUsage[] = "usage: quizhost-grade batch [MANIFEST|-] [-j N] [-o FILE [--resume]] [--shard I/N]";

// ---- worker: one request line in, one answer line out --------------------------------------------

std::string ErrorJson(const std::string& message) {
  return OrderedJson{{"error", message}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string GradeRequest(const std::string& request) {
  OrderedJson r = OrderedJson::parse(request, nullptr, false);
  if (r.is_discarded() || !r.is_object()) return ErrorJson("bad request");
  // Paths travel hex-encoded so that any bytes survive the JSON between the processes.
  auto bytes = [&](const char* key) {
    std::string hex = r.value(key, ""), out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };
  std::string kind = r.value("kind", ""), candidate = bytes("candidate"), criteria = bytes("criteria");
  ToolOptions options;
  options.webroot = bytes("webroot");
  std::string web_root = WebRootForCriteria(options, criteria);
  GradeResult result;
  int status = 0;
  try {
    if (kind == "word") status = GradeWordDocument(candidate, criteria, result, web_root);
    else if (kind == "excel") status = GradeExcelTask(candidate, criteria, result, web_root);
    else status = GradeWindowsTask(criteria, result, web_root);
  } catch (const AutomationError& e) {
    return ErrorJson(std::string("automation error: ") + e.what());
  } catch (const std::exception& e) {
    return ErrorJson(std::string("grading failed: ") + e.what());
  }
  return GradeResultJson(status, result);
}

int RunWorker() {
  std::string request;
  while (std::getline(std::cin, request)) std::cout << GradeRequest(request) << "\n" << std::flush;
  return 0;
}

// ---- coordinator --------------------------------------------------------------------------------

struct Worker {
  pid_t pid = 0;
  int to = -1, from = -1;  // request pipe (write end), answer pipe (read end)
  std::string buffer;      // answer bytes read so far
  int item = -1;           // index of the item it grades, -1 when idle
  Clock::time_point started;
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool StartWorker(const std::string& self, const std::string& temp, Worker* w) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0) return false;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return false;
  }
  w->pid = SpawnTiedProcess(self, {"quizhost-grade", "batch", "--worker"}, {"TMPDIR=" + temp}, to[0], from[1], 2);
  close(to[0]);
  close(from[1]);
  w->to = to[1];
  w->from = from[0];
  w->buffer.clear();
  w->item = -1;
  return w->pid > 0;
}

// Closes the worker's input, so that it ends by itself and stops its office; kills it when it does
// not end within wait_ms (its office is tied to it and goes with it).
void StopWorker(Worker* w, int wait_ms) {
  if (w->to >= 0) close(w->to);
  if (w->pid > 0 && !WaitProcess(w->pid, wait_ms)) KillProcessGroup(w->pid);
  if (w->from >= 0) close(w->from);
  w->to = w->from = -1;
  w->pid = 0;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Batch {
 public:
  Batch(std::vector<BatchItem> items, int out_fd) : items_(std::move(items)), out_fd_(out_fd) {}

  // Writes the result line of item `k`: its id, the answer's keys, and the time taken.
  bool Emit(int k, const std::string& answer, long long ms) {
    const BatchItem& item = items_[k];
    OrderedJson line;
    if (!item.id_json.empty()) line["id"] = OrderedJson::parse(item.id_json);
    else line["line"] = item.line;
    OrderedJson body = OrderedJson::parse(answer, nullptr, false);
    if (body.is_discarded() || !body.is_object()) body = OrderedJson{{"error", "the worker gave no readable answer"}};
    for (auto& [key, value] : body.items()) line[key] = value;
    if (!body.contains("error")) line["ms"] = ms;
    else ++errors_;
    ++done_;
    return WriteAll(out_fd_, line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + "\n");
  }

  void Progress(bool final) {
    if (!progress_) return;
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    double rate = seconds > 0 ? done_ / seconds : 0;
    size_t total = items_.size();
    std::string left = rate > 0 ? std::to_string(static_cast<long long>((total - done_) / rate)) + " s left" : "";
    std::cerr << "\r" << done_ << "/" << total << " done, " << StrPrintf("%.1f", rate) << "/s, " << left
              << (errors_ ? ", " + std::to_string(errors_) + " errors" : "") << "\033[K" << (final ? "\n" : "")
              << std::flush;
  }

  int Run(int jobs, const std::string& self, const std::string& temp, int signal_fd);
  void ShowProgress(bool on) { progress_ = on; }

 private:
  std::vector<BatchItem> items_;
  int out_fd_;
  size_t done_ = 0, errors_ = 0;
  bool progress_ = false;
  Clock::time_point start_ = Clock::now();
};

int Batch::Run(int jobs, const std::string& self, const std::string& temp, int signal_fd) {
  std::deque<int> queue;
  for (size_t k = 0; k < items_.size(); ++k) {
    if (!items_[k].error.empty()) {
      if (!Emit(static_cast<int>(k), ErrorJson(items_[k].error), 0)) return ToolFail("cannot write the results");
    } else {
      queue.push_back(static_cast<int>(k));
    }
  }
  std::vector<Worker> workers(std::min<size_t>(jobs, queue.size()));
  for (Worker& w : workers)
    if (!StartWorker(self, temp, &w)) return ToolFail("cannot start a worker");
  Progress(false);
  int interrupted = 0;
  while (!interrupted) {
    // Hand out work.
    for (Worker& w : workers) {
      if (w.item >= 0 || queue.empty()) continue;
      int k = queue.front();
      queue.pop_front();
      const BatchItem& item = items_[k];
      OrderedJson request{{"kind", item.kind},
                   {"candidate", Hex(item.candidate)},
                   {"criteria", Hex(item.criteria)},
                   {"webroot", Hex(item.webroot)}};
      w.item = k;
      w.started = Clock::now();
      if (!WriteAll(w.to, request.dump() + "\n")) w.buffer.clear();  // seen as a dead worker below
    }
    bool busy = false;
    for (Worker& w : workers) busy = busy || w.item >= 0;
    if (!busy) break;
    std::vector<pollfd> fds;
    for (Worker& w : workers) fds.push_back({w.from, POLLIN, 0});
    fds.push_back({signal_fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return ToolFail("poll failed");
    if (fds.back().revents & POLLIN) {
      signalfd_siginfo info;
      if (read(signal_fd, &info, sizeof info) == sizeof info) interrupted = static_cast<int>(info.ssi_signo);
      break;
    }
    for (size_t i = 0; i < workers.size(); ++i) {
      Worker& w = workers[i];
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[65536];
      ssize_t n = read(w.from, chunk, sizeof chunk);
      if (n > 0) {
        w.buffer.append(chunk, static_cast<size_t>(n));
        size_t end = w.buffer.find('\n');
        if (end == std::string::npos || w.item < 0) continue;
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - w.started).count();
        std::string answer = w.buffer.substr(0, end);
        w.buffer.erase(0, end + 1);
        int k = w.item;
        w.item = -1;
        if (!Emit(k, answer, ms)) return ToolFail("cannot write the results");
        Progress(false);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The worker ended: its item fails, a fresh worker takes its place.
      int code = -1;
      close(w.to);
      close(w.from);
      w.to = w.from = -1;
      if (!WaitProcess(w.pid, 5000, &code)) KillProcessGroup(w.pid);  // its output closed: it is ending
      w.pid = 0;
      if (w.item >= 0) {
        std::string why = code > 128 ? "signal " + std::to_string(code - 128) : "exit code " + std::to_string(code);
        if (!Emit(w.item, ErrorJson("the worker ended while grading (" + why + ")"), 0))
          return ToolFail("cannot write the results");
        Progress(false);
      }
      if (!queue.empty() && !StartWorker(self, temp, &w)) return ToolFail("cannot start a worker");
      if (queue.empty()) w.item = -1;
    }
  }
  for (Worker& w : workers) StopWorker(&w, interrupted ? 2000 : 30000);
  Progress(true);
  if (interrupted) {
    std::cerr << "quizhost-grade: batch interrupted by signal " << interrupted << " after " << done_ << " of "
              << items_.size() << " items; --resume goes on from here\n";
    return 128 + interrupted;
  }
  return 0;
}

}  // namespace

int BatchCommand(const Args& args) {
  std::string manifest = "-", output, shard_text = "1/1";
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool resume = false, manifest_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--worker") return RunWorker();
    bool has_value = i + 1 < args.size();
    if (a == "-j" && has_value) {
      char* end = nullptr;
      long n = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 256) return ToolFail("-j wants a number of workers from 1 to 256");
      jobs = static_cast<int>(n);
    } else if (a == "-o" && has_value) {
      output = args[++i];
    } else if (a == "--shard" && has_value) {
      shard_text = args[++i];
    } else if (a == "--resume") {
      resume = true;
    } else if ((a.size() > 1 && a[0] == '-') || manifest_given) {
      return ToolFail(std::string(kBatchUsage));
    } else {
      manifest = a;
      manifest_given = true;
    }
  }
  std::string error;
  std::optional<Shard> shard = ParseShard(shard_text, &error);
  if (!shard) return ToolFail(error);
  if (resume && output.empty()) return ToolFail("--resume needs -o FILE");

  std::ifstream file;
  if (manifest != "-") {
    file.open(manifest, std::ios::binary);
    if (!file) return ToolFail("cannot read the manifest " + manifest);
  }
  std::istream& in = manifest == "-" ? std::cin : file;
  ResultsSoFar so_far;
  if (resume) so_far = ReadResultsSoFar(output);
  std::vector<BatchItem> items;
  std::set<std::string> seen;
  std::string text;
  int line = 0, k = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    if (!InShard(*shard, ++k)) continue;
    BatchItem item = ParseBatchLine(text, line);
    if (!item.id_json.empty() && !seen.insert(item.id_json).second && item.error.empty()) {
      // Answered by its line number, so that every id stays on exactly one result line.
      item.error = "line " + std::to_string(line) + ": the id " + item.id_json + " came before";
      item.id_json.clear();
    }
    if (item.id_json.empty() ? so_far.lines.count(line) : so_far.ids.count(item.id_json)) continue;
    items.push_back(std::move(item));
  }

  int out_fd = 1;
  if (!output.empty()) {
    out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0644);
    if (out_fd < 0) return ToolFail("cannot write " + output + ": " + std::strerror(errno));
    // A line cut off by an interruption is dropped, so that the file stays whole JSON lines.
    if (resume && ftruncate(out_fd, so_far.complete_size) != 0) return ToolFail("cannot repair " + output);
    lseek(out_fd, 0, SEEK_END);
  }

  // Interruptions arrive through a descriptor, so results are only ever written whole.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ToolFail("cannot find this program");
  self[n] = '\0';
  // The workers' temporary files (their offices' profiles among them) live in one folder of the
  // batch, removed at the end even when a worker was killed before it could clean up.
  std::string temp = (std::filesystem::temp_directory_path() / "quizhost-batch-XXXXXX").string();
  if (mkdtemp(temp.data()) == nullptr) return ToolFail("cannot create a temporary folder");
  Batch batch(std::move(items), out_fd);
  batch.ShowProgress(isatty(2));
  int code = batch.Run(jobs, self, temp, signal_fd);
  if (out_fd != 1) close(out_fd);
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
  return code;
}
