// Worker processes on Linux: a pipe each way per worker, poll over the answer pipes and a signal
// descriptor, so that an interruption arrives as an event between two whole answers.
#include "platform/worker_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_write.h"
#include "platform/process.h"
#include "platform/tied_process_streams.h"

namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

struct WorkerProcesses::Pool {
  struct Worker {
    ProcessId pid = 0;
    int to = -1, from = -1;  // request pipe (write end), answer pipe (read end)
    std::string buffer;      // answer bytes read so far
  };

  WorkerCommand command;
  std::vector<Worker> workers;
  int signal_fd = -1;

  // The first whole line a worker has sent and nobody has taken yet.
  bool takeBufferedLine(WorkerEvent* event) {
    for (std::size_t k = 0; k < workers.size(); ++k) {
      std::string& buffer = workers[k].buffer;
      std::size_t end = buffer.find('\n');
      if (end == std::string::npos) continue;
      event->kind = WorkerEvent::Kind::kAnswer;
      event->worker = k;
      event->answer = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return true;
    }
    return false;
  }

  // Worker k's output closed: it is ending. Its exit is collected (it is killed when it lingers).
  WorkerEvent ended(std::size_t k) {
    Worker& w = workers[k];
    CloseFd(&w.to);
    CloseFd(&w.from);
    int code = -1;
    if (!WaitProcess(w.pid, 5000, &code)) KillProcessGroup(w.pid);
    w.pid = 0;
    w.buffer.clear();
    WorkerEvent event;
    event.kind = WorkerEvent::Kind::kEnded;
    event.worker = k;
    if (code > 128) event.signal = code - 128;
    else event.exit_code = code;
    return event;
  }
};

WorkerProcesses::WorkerProcesses(WorkerCommand command, std::size_t count) : pool_(new Pool) {
  pool_->command = std::move(command);
  pool_->workers.resize(count);
  // A worker that died must not take this process with it through a write to its pipe.
  signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  pool_->signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
}

WorkerProcesses::~WorkerProcesses() {
  for (std::size_t k = 0; k < pool_->workers.size(); ++k) stop(k, 2000);
  CloseFd(&pool_->signal_fd);
}

std::size_t WorkerProcesses::size() const { return pool_->workers.size(); }

bool WorkerProcesses::start(std::size_t k) {
  Pool::Worker& w = pool_->workers[k];
  stop(k, 0);
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0) return false;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return false;
  }
  std::vector<std::string> env;
  if (!pool_->command.temporary_folder.empty()) env.push_back("TMPDIR=" + pool_->command.temporary_folder);
  w.pid = SpawnTiedProcessWithStreams(pool_->command.program, pool_->command.argv, env, to[0], from[1], 2);
  close(to[0]);
  close(from[1]);
  w.to = to[1];
  w.from = from[0];
  if (w.pid > 0) return true;
  CloseFd(&w.to);
  CloseFd(&w.from);
  w.pid = 0;
  return false;
}

bool WorkerProcesses::send(std::size_t k, const std::string& line) {
  Pool::Worker& w = pool_->workers[k];
  std::string data = line + "\n";
  return w.to >= 0 && WriteAllToFd(w.to, data.data(), data.size());
}

WorkerEvent WorkerProcesses::next() {
  WorkerEvent event;
  for (;;) {
    if (pool_->takeBufferedLine(&event)) return event;
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (std::size_t k = 0; k < pool_->workers.size(); ++k) {
      if (pool_->workers[k].from < 0) continue;
      fds.push_back({pool_->workers[k].from, POLLIN, 0});
      owners.push_back(k);
    }
    fds.push_back({pool_->signal_fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      event.kind = WorkerEvent::Kind::kInterrupted;  // cannot wait any more: stop as if asked to
      event.signal = SIGTERM;
      return event;
    }
    if (fds.back().revents & POLLIN) {
      signalfd_siginfo info;
      if (read(pool_->signal_fd, &info, sizeof info) == sizeof info) {
        event.kind = WorkerEvent::Kind::kInterrupted;
        event.signal = static_cast<int>(info.ssi_signo);
        return event;
      }
    }
    for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Pool::Worker& w = pool_->workers[owners[i]];
      char chunk[65536];
      ssize_t n = read(w.from, chunk, sizeof chunk);
      if (n > 0) {
        w.buffer.append(chunk, static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        // Its whole answers were handed out before this wait; what others sent stays buffered.
        return pool_->ended(owners[i]);
      }
    }
  }
}

void WorkerProcesses::stop(std::size_t k, int wait_ms) {
  Pool::Worker& w = pool_->workers[k];
  CloseFd(&w.to);
  if (w.pid > 0 && !WaitProcess(w.pid, wait_ms)) KillProcessGroup(w.pid);
  CloseFd(&w.from);
  w.pid = 0;
  w.buffer.clear();
}
