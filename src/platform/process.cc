#include "platform/process.h"
#include "platform/tied_process_streams.h"

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "common/text.h"

extern char** environ;

namespace {

std::string ReadLink(const std::string& path) {
  char buffer[4096];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data;
  char buffer[4096];
  while (in && data.size() < (1u << 20)) {
    in.read(buffer, sizeof buffer);
    data.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return data;
}

// Whether /proc/<pid>/stat text shows a process that runs or sleeps (not a zombie).
bool IsLiveStat(const std::string& stat) {
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExe(std::string name) {
  name = GbkToLowerAscii(name);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

// The boot time in seconds since the epoch ("btime" of /proc/stat); 0 when unknown.
double BootTime() {
  std::string stat = ReadSmallFile("/proc/stat");
  size_t at = stat.find("\nbtime ");
  return at == std::string::npos ? 0 : std::strtod(stat.c_str() + at + 7, nullptr);
}

// Field 22 of /proc/<pid>/stat (the start in clock ticks after boot), from `fields`, the text after
// the name's closing parenthesis and blank (field 3 on).
double StartTime(std::string_view fields, double boot_time) {
  if (boot_time <= 0) return 0;
  size_t pos = 0;
  for (int field = 3; field < 22; ++field) {
    pos = fields.find(' ', pos);
    if (pos == std::string_view::npos) return 0;
    ++pos;
  }
  double ticks = std::strtod(std::string(fields.substr(pos, fields.find(' ', pos) - pos)).c_str(), nullptr);
  long per_second = sysconf(_SC_CLK_TCK);
  return per_second > 0 ? boot_time + ticks / static_cast<double>(per_second) : 0;
}

}  // namespace

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  const double boot_time = BootTime();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::string dir = std::string("/proc/") + entry->d_name;
    std::string stat = ReadSmallFile(dir + "/stat");
    if (!IsLiveStat(stat)) continue;  // gone meanwhile, or dead and not yet reaped
    size_t paren = stat.rfind(')');
    ProcessInfo info;
    info.pid = static_cast<pid_t>(pid);
    info.started = StartTime(std::string_view(stat).substr(paren + 2), boot_time);
    info.name = ReadSmallFile(dir + "/comm");
    while (!info.name.empty() && info.name.back() == '\n') info.name.pop_back();
    info.exe = ReadLink(dir + "/exe");
    const std::string deleted = " (deleted)";
    if (info.exe.size() > deleted.size() && info.exe.ends_with(deleted)) info.exe.resize(info.exe.size() - deleted.size());
    info.cwd = ReadLink(dir + "/cwd");
    std::string cmdline = ReadSmallFile(dir + "/cmdline");
    for (size_t pos = 0; pos < cmdline.size();) {
      size_t zero = cmdline.find('\0', pos);
      if (zero == std::string::npos) zero = cmdline.size();
      info.argv.push_back(cmdline.substr(pos, zero - pos));
      pos = zero + 1;
    }
    processes.push_back(std::move(info));
  }
  closedir(proc);
  std::sort(processes.begin(), processes.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return processes;
}

bool ProcessIsAlive(ProcessId pid) { return pid > 0 && IsLiveStat(ReadSmallFile("/proc/" + std::to_string(pid) + "/stat")); }

bool ProcessEnvironmentValue(ProcessId pid, const std::string& name, std::string* value) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) return false;
  std::string entries((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  value->clear();
  const std::string prefix = name + "=";
  for (size_t pos = 0; pos < entries.size();) {
    size_t zero = entries.find('\0', pos);
    if (zero == std::string::npos) zero = entries.size();
    if (entries.compare(pos, prefix.size(), prefix) == 0) {
      *value = entries.substr(pos + prefix.size(), zero - pos - prefix.size());
      return true;
    }
    pos = zero + 1;
  }
  return true;
}

bool ProcessHasName(const ProcessInfo& info, const std::string& name) {
  std::string wanted = WithoutExe(name);
  if (wanted.empty()) return false;
  // The kernel keeps only the first 15 bytes of the name.
  std::string comm = GbkToLowerAscii(info.name);
  if (comm == wanted || (comm.size() == 15 && wanted.compare(0, 15, comm) == 0 && !info.exe.empty() &&
                         WithoutExe(BaseName(info.exe)) == wanted))
    return true;
  if (!info.exe.empty() && WithoutExe(BaseName(info.exe)) == wanted) return true;
  return !info.argv.empty() && WithoutExe(BaseName(info.argv[0])) == wanted;
}

std::string FindProgram(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t colon = dirs.find(':', pos);
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = colon == pos ? std::string(".") : dirs.substr(pos, colon - pos);
    candidate.append("/").append(program);
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    pos = colon + 1;
  }
  return "";
}

namespace {

// What a child is started with: the program's path, its argument vector and its environment (this
// process's with the "NAME=value" entries of `extra_env` added or replaced). The pointers point
// into the caller's strings and `environ`.
struct Launch {
  std::string program;
  std::vector<char*> args;
  std::vector<char*> env;
};

bool PrepareLaunch(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, Launch* out,
                   const std::string& program = "") {
  if (argv.empty()) return false;
  out->program = program.empty() ? FindProgram(argv[0]) : program;
  if (out->program.empty()) return false;
  for (const std::string& a : argv) out->args.push_back(const_cast<char*>(a.c_str()));
  out->args.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& extra : extra_env)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
    if (!replaced) out->env.push_back(*e);
  }
  for (const std::string& extra : extra_env) out->env.push_back(const_cast<char*>(extra.c_str()));
  out->env.push_back(nullptr);
  return true;
}

// How a tied child is set up between vfork and exec. A descriptor of -1 is /dev/null, of -2 ours.
struct TiedSetup {
  std::string working_dir;
  bool own_group = false;
  int fds[3] = {-1, -2, -2};
};

// Starts a child that the kernel kills when the calling thread ends (SIGKILL included), through
// vfork, as posix_spawn does: the child borrows this process's memory until it execs, so a large
// process starts a child as cheaply as a small one.
pid_t StartTied(const Launch& launch, const TiedSetup& setup, bool tie) {
  const pid_t parent = getpid();
  // Every signal stays blocked until the child has set its handlers back to the defaults (the
  // handlers' table is its own, the memory is not).
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int saved_errno = errno;
  pid_t pid = vfork();
  if (pid == 0) {
    // The child: only system calls from here to exec, and no return from this function.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) sigaction(signal_number, &fallback, nullptr);
    if (setup.own_group) setpgid(0, 0);
    if (tie) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have died before the signal was armed: then nobody would send it.
      if (getppid() != parent) _exit(127);
    }
    int null = open("/dev/null", O_RDWR);
    // Moved above 2 first, so that dup2 below cannot overwrite a descriptor still to be placed.
    int wanted[3];
    for (int i = 0; i < 3; ++i)
      wanted[i] = setup.fds[i] == -2 ? i : setup.fds[i] < 0 ? null : fcntl(setup.fds[i], F_DUPFD, 3);
    for (int i = 0; i < 3; ++i)
      if (wanted[i] >= 0 && wanted[i] != i) dup2(wanted[i], i);
    close_range(3, ~0U, 0);
    if (!setup.working_dir.empty() && chdir(setup.working_dir.c_str()) != 0) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(launch.program.c_str(), launch.args.data(), launch.env.data());
    _exit(127);
  }
  errno = saved_errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return pid > 0 ? pid : -1;
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& working_dir, bool quiet,
                   const std::vector<std::string>& extra_env) {
  Launch launch;
  if (!PrepareLaunch(argv, extra_env, &launch)) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal dispositions and an empty mask, whatever ours are.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, launch.args.data(), launch.env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

pid_t SpawnTiedProcess(const std::vector<std::string>& argv, const std::string& working_dir, bool quiet,
                       const std::vector<std::string>& extra_env) {
  Launch launch;
  if (!PrepareLaunch(argv, extra_env, &launch)) return -1;
  TiedSetup setup;
  setup.working_dir = working_dir;
  if (quiet) setup.fds[1] = setup.fds[2] = -1;
  // The kernel sends the parent-death signal when the *thread* that started the child ends, not the
  // process. Only the main thread lives exactly as long as the process; a child started from another
  // thread is left untied, and the next start-up stops it as a leftover of the installation.
  return StartTied(launch, setup, gettid() == getpid());
}

pid_t SpawnTiedProcess(const std::string& program, const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra_env) {
  return SpawnTiedProcessWithStreams(program, argv, extra_env, -1, -1, -1);
}

int SpawnTiedProcessWithStreams(const std::string& program, const std::vector<std::string>& argv,
                                const std::vector<std::string>& extra_env, int in_fd, int out_fd, int err_fd) {
  if (program.empty() || program[0] != '/') return -1;
  Launch launch;
  if (!PrepareLaunch(argv, extra_env, &launch, program)) return -1;
  TiedSetup setup;
  setup.own_group = true;
  setup.fds[0] = in_fd;
  setup.fds[1] = out_fd;
  setup.fds[2] = err_fd;
  return StartTied(launch, setup, true);
}

bool WaitProcess(pid_t pid, int timeout_ms, int* exit_code) {
  if (pid <= 0) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int delay_ms = 1;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, timeout_ms < 0 ? 0 : WNOHANG);
    if (r == pid) {
      if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (r < 0 && errno != EINTR) {  // not our child, or already reaped
      if (exit_code) *exit_code = -1;
      return true;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    delay_ms = std::min(delay_ms * 2, 50);
  }
}

int RunProcess(const std::vector<std::string>& argv, const std::string& working_dir, int timeout_ms) {
  pid_t pid = SpawnProcess(argv, working_dir, true);
  if (pid < 0) return -1;
  int code = -1;
  if (!WaitProcess(pid, timeout_ms, &code)) {
    KillProcess(pid);
    return -1;
  }
  return code;
}

void KillProcessGroup(pid_t leader) {
  if (leader <= 0) return;
  kill(-leader, SIGKILL);
  KillProcess(leader);
}

void KillProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status;
  // Reap it when it is our child; for another parent's process this returns at once.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

pid_t FindProcessByName(const std::string& name) {
  for (const ProcessInfo& p : ListProcesses())
    if (ProcessHasName(p, name)) return p.pid;
  return 0;
}

void KeepFreedMemoryForReuse() {
  // Setting the top pad also fixes glibc's thresholds, which otherwise move with every large block
  // freed: the document's and the criteria's buffers were mapped, unmapped and mapped afresh.
  mallopt(M_TOP_PAD, 1 << 20);
}
