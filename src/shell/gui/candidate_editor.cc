#include "shell/gui/candidate_editor.h"

#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/candidate_environment.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "platform/log.h"
#include "platform/office_converter.h"
#include "platform/office_profile.h"
#include "platform/office_warm_up.h"
#include "platform/process.h"
#include "shell/gui/window_titles.h"

namespace {

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// How long the warm-up waits for the office to accept its connection.
constexpr int kWarmUpConnectTimeoutMs = 120000;
// How long the office waits for the start page at most: a page that is slow or fails to load does
// not keep the editor from the candidate.
constexpr guint kPageWaitMs = 5000;

CandidateEditor::~CandidateEditor() {
  if (init_watch_ != 0) g_source_remove(init_watch_);
  if (page_wait_ != 0) g_source_remove(page_wait_);
  stopWarmUp();
}

void CandidateEditor::pageShown() {
  page_shown_ = true;
  launchWhenDue();
}

void CandidateEditor::beforeOpening(std::function<void()> open) {
  if (init_watch_ != 0) {
    opens_waiting_.push_back(std::move(open));
    return;
  }
  page_shown_ = true;  // the candidate is past the start page
  launchWhenDue();
  open();
}

// The office starts once the profile is made and the start page is up (or a file is to be opened).
void CandidateEditor::launchWhenDue() {
  if (!wanted_ || launched_ || init_watch_ != 0 || !page_shown_) return;
  launched_ = true;
  if (page_wait_ != 0) {
    g_source_remove(page_wait_);
    page_wait_ = 0;
  }
  prepareAndLaunch();
}

void CandidateEditor::stopWarmUp() {
  stop_warm_up_ = true;
  if (warm_up_.joinable()) warm_up_.join();
}

void CandidateEditor::start(const IniFile& config) {
  if (config.readIntOr("platform", "editor_prestart", 1) == 0) return;
  if (FindProgram("soffice").empty()) {
    LogLine("no office installed; the editor is not started ahead");
    return;
  }
  profile_ = DefaultOfficeProfile();
  if (!OfficesOnProfile(profile_).empty()) {
    LogLine("an office runs already on " + profile_);
    return;
  }
  environment_ = CandidateEnvironment(config);
  wanted_ = true;
  page_wait_ = g_timeout_add(kPageWaitMs, [](gpointer self) -> gboolean {
    auto* editor = static_cast<CandidateEditor*>(self);
    editor->page_wait_ = 0;
    editor->pageShown();
    return G_SOURCE_REMOVE;
  }, this);
  if (PathExists(profile_ + "/user")) return;
  // A new profile: the office makes it (and restarts itself once for it), then ends.
  pid_t init = SpawnProcess({"soffice", "--headless", "--norestore", "--terminate_after_init"}, "", true,
                            environment_);
  if (init <= 0) {
    LogLine("cannot start the office to make its profile");
    wanted_ = false;
    return;
  }
  init_watch_ = g_child_watch_add(
      init,
      [](GPid pid, gint status, gpointer self) {
        auto* editor = static_cast<CandidateEditor*>(self);
        g_spawn_close_pid(pid);
        editor->init_watch_ = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
          LogLine("the office ended with status " + std::to_string(status) + " making its profile");
        std::vector<std::function<void()>> opens = std::move(editor->opens_waiting_);
        editor->opens_waiting_.clear();
        if (!opens.empty()) editor->page_shown_ = true;
        editor->launchWhenDue();
        for (auto& open : opens) open();
      },
      this);
}

void CandidateEditor::prepareAndLaunch() {
  if (!OfficesOnProfile(profile_).empty()) return;  // the profile's settings belong to that office now
  std::string error;
  std::string program_folder = OfficeProgramFolder();
  std::string version = OfficeVersion(program_folder);
  long long now = static_cast<long long>(SecondsNow());
  if (!PathExists(profile_ + "/user") || !WriteOfficeSettings(profile_, CandidateEditorSettings(version, now), &error))
    LogLine("the office profile is not prepared: " + (error.empty() ? profile_ + " missing" : error));
  launched_at_ = SecondsNow();
  // A pipe name of this start only; the office accepts the warm-up's connection on it.
  std::string pipe_name = "quizhost_editor_" + std::to_string(getpid()) + "_" +
                          std::to_string(static_cast<long long>(launched_at_ * 1000));
  // Without --invisible: an office started invisible would open the candidate's documents invisibly.
  launcher_ = SpawnProcess({"soffice", "--nologo", "--norestore", "--nodefault",
                            "--accept=pipe,name=" + pipe_name + ";urp;StarOffice.ComponentContext"},
                           "", true, environment_);
  if (launcher_ <= 0) {
    LogLine("cannot start the office");
    launcher_ = 0;
    return;
  }
  LogLine("started the office on " + profile_);
  // The launcher lives as long as the office; GLib reaps it whenever it ends.
  g_child_watch_add(launcher_, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  if (program_folder.empty() || warm_up_.joinable()) return;
  warm_up_ = std::thread([this, program_folder, pipe_name] {
    double began = SecondsNow();
    std::string failure;
    if (WarmOfficeModules(program_folder, pipe_name, kWarmUpConnectTimeoutMs, stop_warm_up_, &failure)) {
      LogLine("readied the office's Writer and Calc in " + std::to_string(SecondsNow() - began) + " s");
    } else {
      LogLine("the office's Writer and Calc are not readied ahead: " + failure);
    }
  });
}

void CandidateEditor::stopIfIdle() {
  // The shell is ending: an office not yet started stays so, and files still waiting for a new
  // profile are not opened (their window is gone).
  wanted_ = false;
  opens_waiting_.clear();
  stopWarmUp();
  if (launcher_ == 0) return;
  std::vector<VisibleWindow> windows = VisibleWindows();
  for (const ProcessInfo& office : OfficesOnProfile(profile_)) {
    // Only the office of this run (an older one belongs to someone else's work).
    if (office.started != 0 && office.started + 1 < launched_at_) continue;
    bool shown = std::any_of(windows.begin(), windows.end(),
                             [&](const VisibleWindow& w) { return w.pid == office.pid; });
    if (shown) {
      LogLine("the office keeps running: a window of it is open");
      continue;
    }
    kill(office.pid, SIGTERM);
    LogLine("ended the idle office");
  }
  launcher_ = 0;
}
