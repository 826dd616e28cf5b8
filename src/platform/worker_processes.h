// Worker processes: copies of a program that each read request lines on their standard input and
// answer every request with one line on their standard output. Whoever hands out the work sees only
// lines, ends and interruptions; pipes, waiting on many workers at once, tying the workers to this
// process and catching an interruption are the system's business, kept here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct WorkerEvent {
  enum class Kind { kAnswer, kEnded, kInterrupted };
  Kind kind = Kind::kAnswer;
  std::size_t worker = 0;  // kAnswer, kEnded: which worker
  std::string answer;      // kAnswer: the line, without its line end
  int exit_code = 0;       // kEnded: the worker's exit code (when no signal ended it)
  int signal = 0;          // kEnded: the signal that ended it; kInterrupted: the request to stop
                           // (2 for Ctrl+C, 15 to terminate, 1 when the terminal went away)
};

// What every worker is started as.
struct WorkerCommand {
  std::string program;              // absolute path of the executable
  std::vector<std::string> argv;    // argv[0] included
  std::string temporary_folder;     // the workers' temporary files go here; empty: the system's
};

class WorkerProcesses {
 public:
  // Room for `count` workers, none started yet. From here on a request to stop this process (Ctrl+C,
  // termination, a closed terminal) no longer ends it: next() reports it instead, so that the caller
  // can finish what it writes. Workers start in process groups of their own, so that Ctrl+C at the
  // terminal reaches only this process, and they are killed when this process ends, however it ends.
  WorkerProcesses(WorkerCommand command, std::size_t count);
  ~WorkerProcesses();  // stops the workers still running, as stop(k, 2000) does
  WorkerProcesses(const WorkerProcesses&) = delete;
  WorkerProcesses& operator=(const WorkerProcesses&) = delete;

  std::size_t size() const;
  // Starts worker `k` (again, after it ended). False when it could not be started.
  bool start(std::size_t k);
  // Writes `line` and a line end to worker k's input. False when the worker has gone; its end is
  // then reported by next().
  bool send(std::size_t k, const std::string& line);
  // Waits for the next answer line of any worker, the end of a worker or an interruption. Call it
  // only while some started worker owes an answer.
  WorkerEvent next();
  // Closes worker k's input, so that it ends by itself, and kills it (and what it started in its
  // group) when it has not ended within wait_ms.
  void stop(std::size_t k, int wait_ms);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};
