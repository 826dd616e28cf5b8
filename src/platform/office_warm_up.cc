/*
 * Readies Writer and Calc in an office that is already running and listening for UNO on a pipe.
 * The office binding is loaded from the program folder first. Connection attempts are retried
 * until the office listens, the deadline passes, or `stop` is set. For each module, a new document
 * is made and stored in a temporary folder, and that file is then loaded and stored again. The
 * temporary folder is removed whatever the outcome.
 */
#include "platform/office_warm_up.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/document_converter.h"
#include "platform/file_system.h"
#include "platform/office_binding.h"

namespace {

// One module to warm: the factory URL of a new document and the extension whose filter is
// exercised.
struct Module {
  const char* factory;    // a new, empty document of the module
  const char* extension;  // its Office Open XML form
};

constexpr Module kModules[] = {{"private:factory/swriter", "docx"}, {"private:factory/scalc", "xlsx"}};

// Retries connect every 200 ms until it succeeds, hits a real failure, passes the deadline or sees
// `stop`. With a 1000 ms timeout that is about five attempts.
std::unique_ptr<OfficeSession> ConnectWhenListening(OfficeBinding& binding, const std::string& pipe_name,
                                                    int timeout_ms, const std::atomic<bool>& stop,
                                                    std::string* error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!stop) {
    bool listening = true;
    std::unique_ptr<OfficeSession> session = binding.connect(pipe_name, &listening, error);
    // connect clears `listening` only to mean "no one listens yet". The flag starts true, so any
    // other failure ends the loop at once and keeps connect's error.
    if (session || listening) return session;  // connected, or a failure other than "not yet"
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "the office did not accept a connection in time";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  *error = "stopped";
  return nullptr;
}

}  // namespace

bool WarmOfficeModules(const std::string& program_folder, const std::string& pipe_name, int timeout_ms,
                       const std::atomic<bool>& stop, std::string* error) {
  // Returns false with *error left as LoadOfficeBinding filled it. No session or folder exists yet
  // at this point.
  OfficeBinding* binding = LoadOfficeBinding(program_folder, error);
  if (binding == nullptr) return false;
  std::unique_ptr<OfficeSession> session = ConnectWhenListening(*binding, pipe_name, timeout_ms, stop, error);
  if (!session) return false;
  std::string folder = MakeTemporaryFolder("quizhost-warm-up-");
  if (folder.empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  bool readied = true;
  for (const Module& module : kModules) {
    if (stop) break;
    // Our own ASCII folder: "file://" + path is a valid URL.
    std::string made = folder + "/made." + module.extension;
    std::string again = folder + "/again." + module.extension;
    std::string filter = OfficeFilterName(module.extension), service = OfficeDocumentService(module.extension);
    // The first conversion stores the factory's new document as a file. The second loads that file
    // and stores it again, which runs the import filter too. Any result other than 1 stops the
    // loop, and the error is the one convert wrote.
    if (session->convert(module.factory, "file://" + made, filter, service, error) != 1 ||
        session->convert("file://" + made, "file://" + again, filter, service, error) != 1) {
      readied = false;
      break;
    }
  }
  // The folder is removed on success, on failure and after a stop alike.
  RemoveFolderTree(folder);
  // If `stop` is set between modules, the result is false with "stopped" even though no conversion
  // failed.
  if (readied && stop) *error = "stopped";
  return readied && !stop;
}
