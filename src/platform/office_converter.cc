#include "platform/office_converter.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include "platform/process.h"

namespace fs = std::filesystem;
namespace css = com::sun::star;
using css::uno::Reference;
using rtl::OUString;
using rtl::OUStringToOString;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

struct OfficeConverter::Session {
  Reference<css::uno::XComponentContext> remote;
  Reference<css::frame::XDesktop2> desktop;
};

namespace {

// LibreOffice asks its launcher for a restart with this exit code after it made a new profile.
constexpr int kOfficeRestartCode = 79;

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

OUString Ou(const std::string& utf8) {
  return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())), RTL_TEXTENCODING_UTF8);
}
std::string Utf8(const OUString& s) { return OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr(); }

// Our own files carry ASCII names in an ASCII folder, so "file://" + path is a valid URL.
OUString FileUrl(const std::string& path) { return Ou("file://" + path); }

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value) {
  css::beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// The local UNO environment: made once per process and kept (tearing it down at exit is not safe).
Reference<css::uno::XComponentContext> LocalContext(const std::string& program_folder) {
  static std::mutex mutex;
  // Never destroyed: disposing the UNO environment from an exit handler crashes.
  static auto& context = *new Reference<css::uno::XComponentContext>();
  std::lock_guard<std::mutex> lock(mutex);
  if (!context.is()) {
    // The office's own bootstrap files: unorc names the type and service libraries, fundamentalrc
    // (reached through URE_BOOTSTRAP) the rest.
    rtl::Bootstrap::set(Ou("URE_BOOTSTRAP"), Ou("vnd.sun.star.pathname:" + program_folder + "/fundamentalrc"));
    context = cppu::defaultBootstrap_InitialComponentContext(FileUrl(program_folder + "/unorc"));
  }
  return context;
}

std::string ExportFilter(const std::string& extension) {
  if (extension == "docx") return "MS Word 2007 XML";
  if (extension == "xlsx") return "Calc MS Excel 2007 XML";
  return "";
}

// The kind of document an export filter takes; storing another kind through it fails (or worse).
std::string DocumentService(const std::string& extension) {
  return extension == "docx" ? "com.sun.star.text.TextDocument" : "com.sun.star.sheet.SpreadsheetDocument";
}

// Kills the office group when a deadline passes before Disarm().
class Watchdog {
 public:
  Watchdog(pid_t office, int timeout_ms) {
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

bool ProcessAlive(pid_t pid, int* exit_code) {
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return true;
  if (exit_code) *exit_code = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

}  // namespace

OfficeConverter::OfficeConverter() = default;

OfficeConverter::~OfficeConverter() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The process-wide converter goes at exit, when the bridge may already be shutting down: its
  // proxies are left alone rather than released into it.
  KillProcessGroup(pid_);
  pid_ = 0;
  (void)session_.release();
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

pid_t OfficeConverter::officePid() const { return pid_; }

void OfficeConverter::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string ignored;
  if (pid_ == 0) startLocked(&ignored);
}

void OfficeConverter::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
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
}

bool OfficeConverter::startLocked(std::string* error) {
  std::string program_folder = OfficeProgramFolder();
  if (program_folder.empty()) {
    *error = "no office (LibreOffice) is installed to convert the document";
    return false;
  }
  if (folder_.empty()) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quizhost-office-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "cannot create a private folder for the office";
      return false;
    }
    folder_ = pattern;
  }
  // A pipe name no other office uses: ours, this process, this start.
  static std::atomic<unsigned> starts{0};
  pipe_name_ = "quizhost_" + std::to_string(getpid()) + "_" + std::to_string(starts++) + "_" +
               fs::path(folder_).filename().string().substr(15);
  std::vector<std::string> argv = {program_folder + "/soffice.bin",
                                   "-env:UserInstallation=" + Utf8(FileUrl(folder_ + "/profile")),
                                   "--headless",
                                   "--invisible",
                                   "--nologo",
                                   "--norestore",
                                   "--nodefault",
                                   "--nolockcheck",
                                   "--accept=pipe,name=" + pipe_name_ + ";urp;StarOffice.ComponentContext"};
  pid_ = SpawnTiedProcess(argv[0], argv, {"SAL_USE_VCLPLUGIN=svp"});
  if (pid_ < 0) {
    pid_ = 0;
    *error = "the office cannot be started";
    return false;
  }
  return true;
}

bool OfficeConverter::connectLocked(std::string* error) {
  if (session_) return true;
  if (pid_ == 0 && !startLocked(error)) return false;
  std::string program_folder = OfficeProgramFolder();
  try {
    Reference<css::uno::XComponentContext> local = LocalContext(program_folder);
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_timeout_ms_);
    int restarts = 0;
    for (;;) {
      int code = 0;
      if (!ProcessAlive(pid_, &code)) {
        pid_ = 0;
        // A fresh profile makes the office ask for one restart; anything else is a failed start.
        if (code != kOfficeRestartCode || restarts++ > 1) {
          *error = "the office ended during its start (exit code " + std::to_string(code) + ")";
          return false;
        }
        if (!startLocked(error)) return false;
        continue;
      }
      auto now = std::chrono::steady_clock::now();
      int left_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      try {
        // An office that accepts the connection but never answers is killed at the deadline.
        Watchdog guard(pid_, std::max(left_ms, 1));
        try {
          Reference<css::uno::XInterface> object =
              resolver->resolve(Ou("uno:pipe,name=" + pipe_name_ + ";urp;StarOffice.ComponentContext"));
          auto session = std::make_unique<Session>();
          session->remote.set(object, UNO_QUERY_THROW);
          session->desktop = css::frame::Desktop::create(session->remote);
          guard.Disarm();
          if (!guard.fired()) {
            session_ = std::move(session);
            return true;
          }
        } catch (const css::uno::Exception&) {
          guard.Disarm();
          if (!guard.fired()) throw;
        }
        left_ms = 0;
      } catch (const css::connection::NoConnectException&) {
        // not listening yet
      }
      if (left_ms <= 0 || std::chrono::steady_clock::now() >= deadline) {
        stopLocked();
        *error = "the office did not start within " + std::to_string(start_timeout_ms_ / 1000) + " s";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } catch (const css::uno::Exception& e) {
    stopLocked();
    *error = "the office cannot be reached: " + Utf8(e.Message);
    return false;
  }
}

int OfficeConverter::convertOnce(const std::string& input, const std::string& output,
                                 const std::string& target_extension, int timeout_ms, std::string* error) {
  if (!connectLocked(error)) return -1;
  Watchdog watchdog(pid_, timeout_ms);
  Reference<css::lang::XComponent> document;
  int result = 1;
  bool bridge_gone = false;
  try {
    Reference<css::frame::XComponentLoader> loader(session_->desktop, UNO_QUERY_THROW);
    const css::beans::PropertyValue load_args[] = {
        Property("Hidden", css::uno::Any(true)), Property("ReadOnly", css::uno::Any(true)),
        // An empty password refuses a protected file at once instead of asking for one.
        Property("Password", css::uno::Any(OUString())),
        Property("RepairPackage", css::uno::Any(false)), Property("Silent", css::uno::Any(true))};
    document = loader->loadComponentFromURL(FileUrl(input), Ou("_blank"), 0,
                                            css::uno::Sequence<css::beans::PropertyValue>(load_args, 5));
    if (!document.is()) {
      *error = "the office cannot open the document (damaged, protected or not a document)";
      result = 0;
    } else if (Reference<css::lang::XServiceInfo> info(document, UNO_QUERY);
               !info.is() || !info->supportsService(Ou(DocumentService(target_extension)))) {
      *error = std::string("the document is not a ") + (target_extension == "docx" ? "text document" : "workbook");
      result = 0;
    } else {
      Reference<css::frame::XStorable> storable(document, UNO_QUERY_THROW);
      const css::beans::PropertyValue store_args[] = {
          Property("FilterName", css::uno::Any(Ou(ExportFilter(target_extension)))),
          Property("Overwrite", css::uno::Any(true))};
      storable->storeToURL(FileUrl(output), css::uno::Sequence<css::beans::PropertyValue>(store_args, 2));
    }
  } catch (const css::lang::DisposedException&) {
    // The bridge went away: the office is dying, whether or not it is reaped yet.
    *error = "the office ended while converting";
    bridge_gone = true;
  } catch (const css::uno::Exception& e) {
    *error = "the office cannot convert the document: " + Utf8(e.Message);
    result = 0;
  }
  if (document.is()) {
    try {
      Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
      if (closeable.is()) closeable->close(true);
      else document->dispose();
    } catch (const css::uno::Exception&) {
      // closing a document of a dead office fails; the liveness test below decides
    }
  }
  document.clear();
  watchdog.Disarm();
  if (watchdog.fired() || bridge_gone || !ProcessAlive(pid_, nullptr)) {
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
  if (ExportFilter(target_extension).empty()) {
    result.error_ = "unknown target format " + target_extension;
    return result;
  }
  std::string error;
  if (folder_.empty() && !startLocked(&error)) {
    result.error_ = error;
    return result;
  }
  // Each conversion in a folder of its own below ours; the source is copied in under a fixed ASCII
  // name, so neither spaces nor non-UTF-8 bytes of its path reach the office.
  std::error_code ec;
  fs::path dir = fs::path(folder_) / ("convert-" + std::to_string(++conversions_));
  fs::create_directories(dir, ec);
  result.temp_dir_ = dir.string();
  fs::path input = dir / ("document" + fs::path(source).extension().string());
  if (ec || !fs::copy_file(source, input, ec) || ec) {
    result.error_ = "the document cannot be read: " + source;
    return result;
  }
  fs::create_directories(dir / "out", ec);
  fs::path output = dir / "out" / ("document." + target_extension);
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
