#include "platform/office_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/office_binding.h"
#include "platform/office_leftovers.h"
#include "platform/office_profile.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// LibreOffice asks its launcher for a restart with this exit code after it made a new profile.
constexpr int kOfficeRestartCode = 79;

// Our own files carry ASCII names in an ASCII folder, so "file://" + path is a valid URL.
std::string FileUrl(const std::string& path) { return "file://" + path; }

// The command that puts the office into a network namespace of its own (no interface but an
// unconfigured loopback), decided once per process: as a user who may make one, else in a user
// namespace of its own, else none.
const std::vector<std::string>& NetworkIsolationPrefix() {
  static const std::vector<std::string> prefix = [] {
    std::string unshare = FindProgram("unshare");
    if (!unshare.empty()) {
      for (std::vector<std::string> candidate : {std::vector<std::string>{unshare, "--net", "--"},
                                                 std::vector<std::string>{unshare, "--map-current-user", "--net", "--"}}) {
        std::vector<std::string> probe = candidate;
        probe.push_back(FindProgram("true"));
        if (!probe.back().empty() && RunProcess(probe, "", 10000) == 0) return candidate;
      }
    }
    LogLine("office: no network namespace can be made here; the office runs with the system's network");
    return std::vector<std::string>{};
  }();
  return prefix;
}

// Kills the office group when a deadline passes before Disarm().
class Watchdog {
 public:
  Watchdog(int office, int timeout_ms) {
    thread_ = std::thread([this, office, timeout_ms] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return disarmed_; })) {
        fired_ = true;
        kill(-office, SIGKILL);
      }
    });
  }
  ~Watchdog() { Disarm(); }
  void Disarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      disarmed_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool disarmed_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// An exclusive lock on a file, held while the object lives: the converters sharing one office take
// it around each start and conversion.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = open((folder + "/office.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The shared office's record: "<pid> <pipe name>".
struct SharedOffice {
  int pid = 0;
  std::string pipe;
};

SharedOffice ReadSharedOffice(const std::string& folder) {
  SharedOffice office;
  std::ifstream in(folder + "/office");
  in >> office.pid >> office.pipe;
  if (!in) office = {};
  return office;
}

}  // namespace

std::string OfficeProgramFolder() {
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) return "";
  std::error_code ec;
  fs::path real = fs::canonical(soffice, ec);
  if (ec) return "";
  fs::path folder = real.parent_path();
  if (!fs::exists(folder / "soffice.bin", ec) || !fs::exists(folder / "fundamentalrc", ec)) return "";
  return folder.string();
}

OfficeConverter::OfficeConverter() = default;

OfficeConverter::~OfficeConverter() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The process-wide converter goes at exit, when the bridge may already be shutting down: its
  // proxies are left alone rather than released into it.
  (void)session_.release();
  if (shared_) {
    // Our office goes with us; one that others started stays theirs.
    if (own_office_) {
      FolderLock shared(folder_);
      bool current = ReadSharedOffice(folder_).pid == pid_;
      KillProcessGroup(pid_);
      if (current) {
        RemoveRecordedOfficePipes(folder_);
        std::error_code ignored;
        fs::remove(folder_ + "/office", ignored);
      }
    }
    pid_ = 0;
    return;
  }
  KillProcessGroup(pid_);
  pid_ = 0;
  RemoveOfficeFolder(folder_);
}

int OfficeConverter::officePid() const { return pid_; }

void OfficeConverter::shareOffice(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
  shared_ = true;
}

void OfficeConverter::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string ignored;
  if (shared_ || pid_ != 0 || !prepareFolderLocked(&ignored)) return;  // a shared office starts on first need
  startLocked(&ignored);
}

void OfficeConverter::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<FolderLock> shared;
  if (shared_) shared.emplace(folder_);
  stopLocked();
}

void OfficeConverter::stopLocked() {
  // Drop the bridge before the process: its references then fail instead of waiting.
  if (session_) {
    KillProcessGroup(pid_);
    try {
      session_.reset();
    } catch (...) {
      (void)session_.release();  // a bridge that throws while letting go is leaked, not fatal
    }
  }
  KillProcessGroup(pid_);
  pid_ = 0;
  own_office_ = false;
  // No office of this folder runs now: the pipes recorded there are all stale.
  if (!folder_.empty()) RemoveRecordedOfficePipes(folder_);
}

bool OfficeConverter::prepareFolderLocked(std::string* error) {
  if (program_folder_.empty()) program_folder_ = OfficeProgramFolder();
  if (program_folder_.empty()) {
    *error = "no office (LibreOffice) is installed to convert the document";
    return false;
  }
  if (!folder_.empty()) return true;
  // What offices of processes that are gone left behind goes before we add ours.
  RemoveOfficeLeftovers();
  folder_ = MakeOfficeFolder(error);
  return !folder_.empty();
}

bool OfficeConverter::startLocked(std::string* error) {
  std::string profile = folder_ + "/profile";
  std::error_code ec;
  if (!fs::exists(profile, ec) && !WriteLockedDownOfficeProfile(profile)) {
    *error = "cannot write the office's profile";
    return false;
  }
  // The office's own temporary files stay in our folder and go with it.
  fs::create_directories(folder_ + "/tmp", ec);
  // A pipe name no other office uses: ours, this process, this start.
  static std::atomic<unsigned> starts{0};
  pipe_name_ = "quizhost_" + std::to_string(getpid()) + "_" + std::to_string(starts++) + "_" +
               fs::path(folder_).filename().string().substr(fs::path(folder_).filename().string().size() - 6);
  RecordOfficePipe(folder_, pipe_name_);
  std::vector<std::string> argv = NetworkIsolationPrefix();
  for (const std::string& arg : {program_folder_ + "/soffice.bin", "-env:UserInstallation=" + FileUrl(profile),
                                 std::string("--headless"), std::string("--invisible"), std::string("--nologo"),
                                 std::string("--norestore"), std::string("--nodefault"), std::string("--nolockcheck"),
                                 "--accept=pipe,name=" + pipe_name_ + ";urp;StarOffice.ComponentContext"})
    argv.push_back(arg);
  pid_ = SpawnTiedProcess(argv[0], argv, {"SAL_USE_VCLPLUGIN=svp", "TMPDIR=" + folder_ + "/tmp"});
  if (pid_ < 0) {
    pid_ = 0;
    *error = "the office cannot be started";
    return false;
  }
  own_office_ = true;
  return true;
}

bool OfficeConverter::officeAliveLocked(int* exit_code) {
  *exit_code = -1;
  if (!own_office_) return ProcessIsAlive(pid_);
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_ && WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
  return false;
}

void OfficeConverter::adoptSharedOfficeLocked() {
  SharedOffice office = ReadSharedOffice(folder_);
  bool alive = office.pid > 0 && ProcessIsAlive(office.pid);
  if (alive && office.pid == pid_) return;
  // The office we used is gone (another converter of the folder found it dead or hung): let go of it.
  if (pid_ != 0) {
    try {
      session_.reset();
    } catch (...) {
      (void)session_.release();
    }
    if (own_office_) KillProcessGroup(pid_);  // reaps it
    pid_ = 0;
    own_office_ = false;
  }
  if (alive) {
    pid_ = office.pid;
    pipe_name_ = office.pipe;
  } else {
    RemoveRecordedOfficePipes(folder_);
  }
}

void OfficeConverter::publishSharedOfficeLocked() {
  std::string record = folder_ + "/office";
  {
    std::ofstream out(record + ".new", std::ios::trunc);
    out << pid_ << " " << pipe_name_ << "\n";
  }
  std::error_code ignored;
  fs::rename(record + ".new", record, ignored);
}

bool OfficeConverter::connectLocked(std::string* error) {
  if (session_) return true;
  if (pid_ == 0 && !startLocked(error)) return false;
  OfficeBinding* binding = LoadOfficeBinding(program_folder_, error);
  if (binding == nullptr) {
    stopLocked();
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_timeout_ms_);
  int restarts = 0;
  for (;;) {
    int code = 0;
    if (!officeAliveLocked(&code)) {
      bool own = own_office_;
      stopLocked();
      // A fresh profile makes the office ask for one restart; anything else is a failed start.
      if (!own || code != kOfficeRestartCode || restarts++ > 1) {
        *error = "the office ended during its start (exit code " + std::to_string(code) + ")";
        return false;
      }
      if (!startLocked(error)) return false;
      continue;
    }
    int left_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    bool listening = true;
    std::string failure;
    std::unique_ptr<OfficeSession> session;
    bool hung = false;
    {
      // An office that accepts the connection but never answers is killed at the deadline.
      Watchdog guard(pid_, std::max(left_ms, 1));
      session = binding->connect(pipe_name_, &listening, &failure);
      guard.Disarm();
      hung = guard.fired();
    }
    if (session && !hung) {
      session_ = std::move(session);
      RecordOfficePipes(folder_, pid_);
      if (shared_) publishSharedOfficeLocked();
      return true;
    }
    session.reset();
    if (!hung && listening) {
      // The office answered but our connection broke. One that another converter of the folder
      // started and still uses is not ours to end for that: we let go of it, and the next attempt
      // adopts it again.
      if (own_office_) {
        stopLocked();
      } else {
        pid_ = 0;
      }
      *error = failure;
      return false;
    }
    if (hung || std::chrono::steady_clock::now() >= deadline) {
      stopLocked();
      *error = "the office did not start within " + std::to_string(start_timeout_ms_ / 1000) + " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int OfficeConverter::convertOnce(const std::string& input, const std::string& output,
                                 const std::string& target_extension, int timeout_ms, std::string* error) {
  if (shared_) adoptSharedOfficeLocked();
  if (!connectLocked(error)) return -1;
  Watchdog watchdog(pid_, timeout_ms);
  int result = session_->convert(FileUrl(input), FileUrl(output), OfficeFilterName(target_extension),
                                 OfficeDocumentService(target_extension), error);
  watchdog.Disarm();
  int ignored = 0;
  if (watchdog.fired() || result < 0 || !officeAliveLocked(&ignored)) {
    *error = watchdog.fired() ? "the office did not finish within " + std::to_string(timeout_ms / 1000) + " s"
                              : "the office ended while converting";
    stopLocked();
    return -1;
  }
  return result;
}

ConvertedDocument OfficeConverter::convert(const std::string& source, const std::string& target_extension,
                                           int timeout_ms) {
  ConvertedDocument result;
  std::lock_guard<std::mutex> lock(mutex_);
  if (OfficeFilterName(target_extension).empty()) {
    result.error_ = "unknown target format " + target_extension;
    return result;
  }
  std::string error;
  if (!prepareFolderLocked(&error)) {
    result.error_ = error;
    return result;
  }
  // Each conversion in a folder of its own below ours; the source is copied in under a fixed ASCII
  // name, so neither spaces nor non-UTF-8 bytes of its path reach the office.
  std::error_code ec;
  std::string pattern = folder_ + "/convert-XXXXXX";  // unique among all converters of a shared folder
  if (mkdtemp(pattern.data()) == nullptr) {
    result.error_ = "cannot create a folder for the conversion";
    return result;
  }
  fs::path dir = pattern;
  result.temp_dir_ = dir.string();
  fs::path input = dir / ("document" + fs::path(source).extension().string());
  if (ec || !fs::copy_file(source, input, ec) || ec) {
    result.error_ = "the document cannot be read: " + source;
    return result;
  }
  fs::create_directories(dir / "out", ec);
  fs::path output = dir / "out" / ("document." + target_extension);
  // Converters sharing an office take turns: one start, one conversion at a time.
  std::optional<FolderLock> shared;
  if (shared_) shared.emplace(folder_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int r = convertOnce(input.string(), output.string(), target_extension, timeout_ms, &error);
    if (r == 0) break;
    if (r == 1) {
      if (fs::exists(output, ec)) result.path_ = output.string();
      else error = "the office wrote no converted document";
      break;
    }
    if (attempt == 1) error = "the document brought the office down twice (" + error + ")";
  }
  if (result.path_.empty()) result.error_ = error;
  return result;
}

OfficeConverter& ProcessOfficeConverter() {
  static OfficeConverter converter;
  return converter;
}
