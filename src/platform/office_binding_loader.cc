#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/office_binding.h"
#include "platform/program_name.h"

namespace fs = std::filesystem;

namespace {

// Where the binding library may be: beside the running program (as installed), then where the build
// put it.
std::vector<std::string> BindingCandidates() {
  std::vector<std::string> candidates;
  std::string program = ExecutablePath();
  if (!program.empty()) candidates.push_back((fs::path(program).parent_path() / QUIZHOST_OFFICE_BINDING_LIBRARY).string());
#ifdef QUIZHOST_OFFICE_BINDING_BUILT
  candidates.push_back(QUIZHOST_OFFICE_BINDING_BUILT);
#endif
  return candidates;
}

}  // namespace

OfficeBinding* LoadOfficeBinding(const std::string& program_folder, std::string* error) {
  static std::mutex mutex;
  static OfficeBinding* binding = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (binding) return binding;
  std::string why = "the office binding (" QUIZHOST_OFFICE_BINDING_LIBRARY ") is not installed";
  for (const std::string& path : BindingCandidates()) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // Kept open for the process's life: the UNO runtime it brings cannot be unloaded safely.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* message = dlerror();
      why = "the office binding cannot be loaded: " + std::string(message ? message : path);
      continue;
    }
    using Entry = OfficeBinding* (*)(const char*);
    auto entry = reinterpret_cast<Entry>(dlsym(library, QUIZHOST_OFFICE_BINDING_ENTRY));
    if (entry == nullptr) {
      why = "the office binding " + path + " has no entry point";
      continue;
    }
    binding = entry(program_folder.c_str());
    if (binding) {
      // The bridge writes to the office through a pipe from threads of its own. An office that dies
      // or is killed mid-conversion must fail that write (EPIPE, a conversion error the caller
      // reports), not end this program with SIGPIPE.
      std::signal(SIGPIPE, SIG_IGN);
      return binding;
    }
  }
  *error = why;
  return nullptr;
}
