// Worker processes on Windows: anonymous pipes cannot be waited on together, so each worker's
// answers are read by a thread of its own, which queues them as events; Ctrl+C arrives through the
// console's handler and is queued the same way. The workers belong to a job that kills them when
// this process ends, and start in process groups of their own, so that Ctrl+C reaches only us.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"
#include "platform/worker_processes.h"

namespace {

// This process's environment with TMP and TEMP set to `temp` (when given), as CreateProcessW takes
// it: NAME=value entries, each ending in a null character, and one more at the end.
std::wstring EnvironmentBlock(const std::string& temp) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    bool replaced = !temp.empty() && (_wcsnicmp(entry, L"TMP=", 4) == 0 || _wcsnicmp(entry, L"TEMP=", 5) == 0);
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  if (!temp.empty()) {
    std::wstring folder = WidePath(temp);
    block.append(L"TMP=" + folder).push_back(L'\0');
    block.append(L"TEMP=" + folder).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

// The events the readers and the console handler queue for next(), each with the generation of the
// worker that sent it: what a stopped or replaced worker's reader still queues is dropped.
struct WorkerEventQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<unsigned, WorkerEvent>> events;

  void post(unsigned generation, WorkerEvent event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(generation, std::move(event));
    ready.notify_one();
  }
};

namespace {

// The queue that hears Ctrl+C: the console calls its handler on a thread of its own, with nothing
// else to reach us by.
std::mutex console_mutex;
WorkerEventQueue* console_listener = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  std::lock_guard<std::mutex> lock(console_mutex);
  if (console_listener == nullptr) return FALSE;
  WorkerEvent event;
  event.kind = WorkerEvent::Kind::kInterrupted;
  event.signal = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? 2 : type == CTRL_CLOSE_EVENT ? 1 : 15;
  console_listener->post(0, std::move(event));
  return TRUE;
}

}  // namespace

struct WorkerProcesses::Pool : WorkerEventQueue {
  struct Worker {
    HANDLE process = nullptr;
    HANDLE to = nullptr;  // write end of the request pipe
    std::thread reader;   // owns the read end of the answer pipe
    unsigned generation = 0;
  };

  WorkerCommand command;
  std::vector<Worker> workers;
  HANDLE job = nullptr;

  void readAnswers(std::size_t k, unsigned generation, HANDLE from, HANDLE process) {
    std::string buffer;
    char chunk[65536];
    DWORD n = 0;
    while (ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0) {
      buffer.append(chunk, n);
      for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
        WorkerEvent event;
        event.worker = k;
        event.answer = buffer.substr(0, end);
        if (!event.answer.empty() && event.answer.back() == '\r') event.answer.pop_back();
        buffer.erase(0, end + 1);
        post(generation, std::move(event));
      }
    }
    CloseHandle(from);
    // Its output closed: it is ending.
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    WorkerEvent event;
    event.kind = WorkerEvent::Kind::kEnded;
    event.worker = k;
    event.exit_code = static_cast<int>(code);
    post(generation, std::move(event));
  }
};

WorkerProcesses::WorkerProcesses(WorkerCommand command, std::size_t count) : pool_(new Pool) {
  pool_->command = std::move(command);
  pool_->workers.resize(count);
  pool_->job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (pool_->job != nullptr)
    SetInformationJobObject(pool_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  std::lock_guard<std::mutex> lock(console_mutex);
  console_listener = pool_.get();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

WorkerProcesses::~WorkerProcesses() {
  {
    std::lock_guard<std::mutex> lock(console_mutex);
    if (console_listener == pool_.get()) console_listener = nullptr;
  }
  for (std::size_t k = 0; k < pool_->workers.size(); ++k) stop(k, 2000);
  if (pool_->job != nullptr) CloseHandle(pool_->job);
}

std::size_t WorkerProcesses::size() const { return pool_->workers.size(); }

bool WorkerProcesses::start(std::size_t k) {
  stop(k, 0);
  Pool::Worker& w = pool_->workers[k];
  SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE request_read = nullptr, request_write = nullptr, answer_read = nullptr, answer_write = nullptr;
  if (!CreatePipe(&request_read, &request_write, &inheritable, 0)) return false;
  if (!CreatePipe(&answer_read, &answer_write, &inheritable, 0)) {
    CloseHandle(request_read);
    CloseHandle(request_write);
    return false;
  }
  // Our ends stay ours: a worker that inherited them would keep the other workers' pipes open.
  SetHandleInformation(request_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(answer_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE error = nullptr;
  HANDLE our_error = GetStdHandle(STD_ERROR_HANDLE);
  if (our_error != nullptr && our_error != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), our_error, GetCurrentProcess(), &error, 0, TRUE, DUPLICATE_SAME_ACCESS);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = request_read;
  startup.hStdOutput = answer_write;
  startup.hStdError = error;
  std::wstring line = CommandLine(pool_->command.argv);
  std::wstring environment = EnvironmentBlock(pool_->command.temporary_folder);
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(WidePath(pool_->command.program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                                environment.data(), nullptr, &startup, &process);
  CloseHandle(request_read);
  CloseHandle(answer_write);
  if (error != nullptr) CloseHandle(error);
  if (!started) {
    CloseHandle(request_write);
    CloseHandle(answer_read);
    return false;
  }
  if (pool_->job != nullptr) AssignProcessToJobObject(pool_->job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  w.process = process.hProcess;
  w.to = request_write;
  unsigned generation;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    generation = ++w.generation;
  }
  Pool* pool = pool_.get();
  HANDLE handle = process.hProcess;
  w.reader = std::thread([pool, k, generation, answer_read, handle] { pool->readAnswers(k, generation, answer_read, handle); });
  return true;
}

bool WorkerProcesses::send(std::size_t k, const std::string& line) {
  Pool::Worker& w = pool_->workers[k];
  std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    if (w.to == nullptr || !WriteFile(w.to, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr) ||
        n == 0)
      return false;
    done += n;
  }
  return true;
}

WorkerEvent WorkerProcesses::next() {
  std::unique_lock<std::mutex> lock(pool_->mutex);
  for (;;) {
    pool_->ready.wait(lock, [&] { return !pool_->events.empty(); });
    auto [generation, event] = std::move(pool_->events.front());
    pool_->events.pop_front();
    if (event.kind == WorkerEvent::Kind::kInterrupted || generation == pool_->workers[event.worker].generation)
      return event;
  }
}

void WorkerProcesses::stop(std::size_t k, int wait_ms) {
  Pool::Worker& w = pool_->workers[k];
  if (w.to != nullptr) CloseHandle(w.to);
  w.to = nullptr;
  if (w.process != nullptr && WaitForSingleObject(w.process, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0)
    TerminateProcess(w.process, 1);
  if (w.reader.joinable()) w.reader.join();
  if (w.process != nullptr) CloseHandle(w.process);
  w.process = nullptr;
  {
    // Whatever the stopped worker's reader queued is stale from now on.
    std::lock_guard<std::mutex> lock(pool_->mutex);
    ++w.generation;
  }
}
