// Processes: start with an argument vector (never through a shell), wait with a time limit, list and
// signal. The one place that talks to /proc and posix_spawn.
#pragma once

#include <string>
#include <vector>

// The system's identifier of a process; 0 and negative values name none.
using ProcessId = int;

struct ProcessInfo {
  ProcessId pid = 0;
  std::string name;  // /proc/<pid>/comm (the kernel cuts it to 15 bytes)
  std::string exe;   // target of /proc/<pid>/exe; empty when it cannot be read
  std::string cwd;   // target of /proc/<pid>/cwd; empty when it cannot be read
  std::vector<std::string> argv;
  double started = 0;  // when it started, in seconds since the epoch (0 when unknown)
};

// Every live process (zombies excluded), in ascending pid order.
std::vector<ProcessInfo> ListProcesses();

// Whether `pid` names a live process (a zombie counts as gone), whoever its parent is.
bool ProcessIsAlive(ProcessId pid);

// The value of `name` in the environment process `pid` started with. False when that environment
// cannot be read (the process is gone or not ours); *value is empty when the name is not set.
bool ProcessEnvironmentValue(ProcessId pid, const std::string& name, std::string* value);

// Whether `info` is a process named `name` (without regard to case; ".exe" dropped from `name`):
// the name matches the kernel's name, the executable's base name or argv[0]'s base name.
bool ProcessHasName(const ProcessInfo& info, const std::string& name);

// Identifier of the first process whose name equals `name` without regard to case (".exe" is
// dropped from `name`); 0 when none matches.
ProcessId FindProcessByName(const std::string& name);

// Starts argv[0] (searched on PATH when it has no "/") with `working_dir` as its current folder
// (empty: inherit). Returns the pid, or -1 when the program could not be started. Standard input
// reads /dev/null; when `quiet`, standard output and error do too. The child gets this process's
// environment with the "NAME=value" entries of `extra_env` added or replaced.
ProcessId SpawnProcess(const std::vector<std::string>& argv, const std::string& working_dir = "",
                   bool quiet = false, const std::vector<std::string>& extra_env = {});

// SpawnProcess for a child that must not outlive this process (the local servers): the kernel kills
// it when this process ends, however it ends (SIGKILL included). Tied only when called from the
// main thread, since the kernel ties a child to the thread that started it; from another thread the
// child is started untied.
ProcessId SpawnTiedProcess(const std::vector<std::string>& argv, const std::string& working_dir = "",
                       bool quiet = false, const std::vector<std::string>& extra_env = {});

// Waits for a child started by SpawnProcess. timeout_ms < 0 waits for ever. Returns true when the
// child ended (its exit code, or 128 + signal, stored in *exit_code when given), false on time-out.
bool WaitProcess(ProcessId pid, int timeout_ms, int* exit_code = nullptr);

// Runs argv to completion within timeout_ms (killing it on time-out). Returns the exit code, or -1
// when it could not be started or was killed.
int RunProcess(const std::vector<std::string>& argv, const std::string& working_dir, int timeout_ms);

// Starts `program` (an absolute path) as the leader of a new process group, with standard input,
// output and error on the null device and no descriptor of ours. The system kills it when the
// calling thread ends, so call it from a thread that lives as long as the child should: the main
// thread in a program. Returns the pid (also the group id), or -1.
ProcessId SpawnTiedProcess(const std::string& program, const std::vector<std::string>& argv,
                           const std::vector<std::string>& extra_env = {});

// Sends SIGKILL to the process group `leader` leads and reaps the leader if it is ours.
void KillProcessGroup(ProcessId leader);

// Sends SIGKILL and reaps the child if it is ours.
void KillProcess(ProcessId pid);

// Whether `program` can be found (an existing executable path, or a name on PATH).
std::string FindProgram(const std::string& program);

// For a program that does one piece of work and ends: the memory allocator keeps what is freed for
// reuse instead of handing large blocks back to the system and asking for fresh ones, each of whose
// pages then costs a fault again. Call it first thing in main.
void KeepFreedMemoryForReuse();
