/*
 * Runs a batch over a pool of worker processes and writes one JSON result line per item. RunBatch
 * first writes lines for items that already carry an error. It then hands queued items to idle
 * workers, one item per worker at a time. On each WorkerEvent it writes the answer, or fails the
 * item of a worker that ended and starts another, or stops every worker when interrupted.
 * BatchWriter counts lines and errors into the BatchOutcome and calls the progress callback after
 * each written line.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include <nlohmann/json.hpp>

#include "batch/batch_request.h"

using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The id is set first so that it leads the line. id_json is already JSON text and is parsed back,
// so a string id stays quoted and an integer stays a number. An answer that is not a JSON object,
// such as "garbage", becomes {"error": "the worker gave no readable answer"}, with no ms.
std::string ResultLine(const BatchItem& item, const std::string& answer, long long ms, bool* is_error) {
  OrderedJson line;
  if (!item.id_json.empty()) line["id"] = OrderedJson::parse(item.id_json);
  else line["line"] = item.line;
  OrderedJson body = OrderedJson::parse(answer, nullptr, false);
  if (body.is_discarded() || !body.is_object()) body = OrderedJson{{"error", "the worker gave no readable answer"}};
  for (auto& [key, value] : body.items()) line[key] = value;
  *is_error = body.contains("error");
  if (!*is_error) line["ms"] = ms;
  return line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

namespace {

// started is set when the request is sent, so the ms of a result counts from sending to the
// arrival of the answer.
struct Assignment {
  int item = -1;  // the item a worker grades, -1 when idle
  Clock::time_point started;
};

class BatchWriter {
 public:
  BatchWriter(const std::vector<BatchItem>& items, OutputFile& out,
              const std::function<void(const BatchProgress&)>& progress)
      : items_(items), out_(out), progress_(progress) {}

  // done and errors are counted before the write, so they include a line that failed to write. A
  // false return means the caller must stop, with outcome.failure set.
  bool emit(int k, const std::string& answer, long long ms) {
    bool is_error = false;
    std::string line = ResultLine(items_[k], answer, ms, &is_error);
    ++outcome.done;
    if (is_error) ++outcome.errors;
    if (!out_.write(line + "\n")) {
      outcome.failure = "cannot write the results";
      return false;
    }
    report();
    return true;
  }

  void report() {
    if (!progress_) return;
    BatchProgress p;
    p.done = outcome.done;
    p.total = items_.size();
    p.errors = outcome.errors;
    p.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    progress_(p);
  }

  BatchOutcome outcome;

 private:
  // These members are references, so the items, the output and the callback must outlive the
  // writer; RunBatch's own arguments do.
  const std::vector<BatchItem>& items_;
  OutputFile& out_;
  const std::function<void(const BatchProgress&)>& progress_;
  Clock::time_point start_ = Clock::now();
};

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

BatchOutcome RunBatch(const std::vector<BatchItem>& items, int jobs, const WorkerCommand& worker, OutputFile& out,
                      const std::function<void(const BatchProgress&)>& progress) {
  BatchWriter writer(items, out, progress);
  std::deque<int> queue;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].error.empty()) queue.push_back(static_cast<int>(k));
    else if (!writer.emit(static_cast<int>(k), ErrorAnswer(items[k].error), 0)) return writer.outcome;
  }
  // There is at least one worker even for jobs of 0 or less, and never more workers than queued
  // items. For example, jobs 3 with 2 queued items starts 2 workers. With none queued it starts 0,
  // and the loop below breaks at once.
  std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), queue.size());
  WorkerProcesses workers(worker, count);
  std::vector<Assignment> assigned(count);
  for (std::size_t w = 0; w < count; ++w) {
    if (!workers.start(w)) {
      writer.outcome.failure = "cannot start a worker";
      return writer.outcome;
    }
  }
  // Reports once before any answer arrives, counting only the lines of items that carried an
  // error.
  writer.report();
  for (;;) {
    // Fills each idle worker from the front of the queue, so items go out in manifest order,
    // although answers may come back in any order.
    for (std::size_t w = 0; w < count; ++w) {
      if (assigned[w].item >= 0 || queue.empty()) continue;
      assigned[w] = {queue.front(), Clock::now()};
      queue.pop_front();
      // A worker that has gone is reported by next() as ended, and its item fails there.
      workers.send(w, RequestLine(items[assigned[w].item]));
    }
    // Since idle workers were just filled, no worker holding an item also means the queue is
    // empty.
    if (std::none_of(assigned.begin(), assigned.end(), [](const Assignment& a) { return a.item >= 0; })) break;
    WorkerEvent event = workers.next();
    if (event.kind == WorkerEvent::Kind::kInterrupted) {
      writer.outcome.interrupted = event.signal;
      // Items still being graded get no line; outcome.done tells how far the batch got.
      for (std::size_t w = 0; w < count; ++w) workers.stop(w, 2000);
      return writer.outcome;
    }
    Assignment& a = assigned[event.worker];
    if (event.kind == WorkerEvent::Kind::kAnswer) {
      // An answer from a worker that holds no item has nothing to be written against and is
      // dropped.
      if (a.item < 0) continue;  // nothing was asked
      int k = a.item;
      a.item = -1;
      if (!writer.emit(k, event.answer, MillisecondsSince(a.started))) return writer.outcome;
      continue;
    }
    // The worker ended: its item fails, and a fresh worker takes its place while work is left.
    if (a.item >= 0) {
      // A worker killed by signal 9 gives "(signal 9)"; one that exits with 3 gives "(exit code
      // 3)".
      std::string why = event.signal ? "signal " + std::to_string(event.signal)
                                     : "exit code " + std::to_string(event.exit_code);
      int k = a.item;
      a.item = -1;
      if (!writer.emit(k, ErrorAnswer("the worker ended while grading (" + why + ")"), 0)) return writer.outcome;
    }
    // A replacement starts only while the queue still has items; otherwise the slot stays idle,
    // and its item was already cleared.
    if (!queue.empty() && !workers.start(event.worker)) {
      writer.outcome.failure = "cannot start a worker";
      return writer.outcome;
    }
  }
  // No work left: each worker's input is closed so that it ends by itself and stops its office.
  for (std::size_t w = 0; w < count; ++w) workers.stop(w, 30000);
  return writer.outcome;
}
