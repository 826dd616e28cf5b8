#include "shell/gui/opener_watch.h"

#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "common/fixed_texts.h"
#include "common/ini_file.h"
#include "common/log.h"
#include "common/text.h"
#include "common/utils.h"
#include "exam/task_runner.h"
#include "platform/file_name_text.h"
#include "platform/gui/message_box.h"
#include "platform/opener.h"
#include "shell/gui/window_titles.h"

namespace {

constexpr int kPollMs = 250;
constexpr int kDefaultLimitSeconds = 120;

struct Watch {
  std::string path;
  std::string name_utf8;  // what the editor's title shows
  GtkWindow* parent = nullptr;
  OpenerProgress progress;
  std::set<std::string> titles_before;  // the windows on the screen when the opener started
  guint timer = 0;  // 0 once the poll timer has ended
  bool settled = false;
  bool reaped = false;
};

void LookAtWindows(Watch* watch) {
  std::vector<std::string> titles = VisibleWindowTitles();
  auto shows_file = [&](const std::string& title) { return title.find(watch->name_utf8) != std::string::npos; };
  watch->progress.window_shown = std::any_of(titles.begin(), titles.end(), shows_file);
  watch->progress.other_window_shown = std::any_of(titles.begin(), titles.end(), [&](const std::string& title) {
    return !shows_file(title) && watch->titles_before.count(title) == 0;
  });
}

// The box is shown from an idle call of its own, so that no nested main loop runs inside the
// watch's callbacks.
void ShowLater(GtkWindow* parent, std::string text) {
  struct Box {
    GtkWindow* parent;
    std::string text;
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* box = static_cast<Box*>(data);
        ShowMessageBox(box->parent, box->text, FixedText(TextId::kMainWindowTitle), MessageBoxButtons::kOk);
        delete box;
        return G_SOURCE_REMOVE;
      },
      new Box{parent, std::move(text)});
}

void Settle(Watch* watch, OpenerVerdict verdict) {
  watch->settled = true;
  std::string name = FileNameToGbk(watch->name_utf8);
  switch (verdict) {
    case OpenerVerdict::kOpened:
      LogLine("opened " + watch->path);
      return;
    case OpenerVerdict::kNoProgram:
      LogLine("no program opens " + watch->path);
      ShowLater(watch->parent, FixedText(TextId::kOpenFileNoProgram) + name);
      return;
    case OpenerVerdict::kFailed:
      LogLine("the opener ended with status " + std::to_string(watch->progress.exit_status) + " for " + watch->path);
      ShowLater(watch->parent, FixedText(TextId::kOpenFileFailed) + name);
      return;
    case OpenerVerdict::kEditorAsks:
      LogLine("the editor of " + watch->path + " shows a dialog instead of the file after " +
              std::to_string(watch->progress.limit_ms / 1000) + " s");
      ShowLater(watch->parent, FixedText(TextId::kOpenFileEditorAsks) + name);
      return;
    case OpenerVerdict::kNoWindow:
      LogLine("no window for " + watch->path + " within " + std::to_string(watch->progress.limit_ms / 1000) + " s");
      ShowLater(watch->parent, FixedText(TextId::kOpenFileNoWindow) + name);
      return;
    case OpenerVerdict::kWaiting:
      watch->settled = false;
      return;
  }
}

void Step(Watch* watch) {
  if (watch->settled) return;
  LookAtWindows(watch);
  Settle(watch, JudgeOpener(watch->progress));
}

}  // namespace

OpenerVerdict JudgeOpener(const OpenerProgress& progress) {
  if (progress.window_shown) return OpenerVerdict::kOpened;
  if (!progress.started) return OpenerVerdict::kNoProgram;
  if (progress.exited) {
    switch (ClassifyOpenerExit(progress.exit_status)) {
      case OpenerExit::kNoProgram: return OpenerVerdict::kNoProgram;
      case OpenerExit::kFailed: return OpenerVerdict::kFailed;
      case OpenerExit::kDone: break;
    }
  }
  if (progress.elapsed_ms < progress.limit_ms) return OpenerVerdict::kWaiting;
  return progress.other_window_shown ? OpenerVerdict::kEditorAsks : OpenerVerdict::kNoWindow;
}

void OpenAndWatch(const std::string& path, const IniFile& config, GtkWindow* parent) {
  auto* watch = new Watch;
  watch->path = path;
  std::string name = path.substr(path.rfind('/') + 1);
  watch->name_utf8 = g_utf8_validate(name.c_str(), -1, nullptr) ? name : GbkToUtf8(name);
  watch->parent = parent;
  int seconds = config.readIntOr("platform", "opener_timeout", kDefaultLimitSeconds);
  watch->progress.limit_ms = std::max(1, seconds) * 1000;
  for (std::string& title : VisibleWindowTitles()) watch->titles_before.insert(std::move(title));

  pid_t pid = StartOpener(path, config);
  if (pid <= 0) {
    watch->progress.started = false;
    Settle(watch, JudgeOpener(watch->progress));
    delete watch;
    return;
  }
  // The opener may live as long as the document is open; GLib reaps it whenever it ends.
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        g_spawn_close_pid(child);
        w->reaped = true;
        if (!w->settled) {
          w->progress.exited = true;
          w->progress.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          Step(w);
        }
        if (w->settled && w->timer == 0) delete w;
      },
      watch);
  watch->timer = g_timeout_add(kPollMs, [](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    w->progress.elapsed_ms += kPollMs;
    Step(w);
    if (!w->settled) return G_SOURCE_CONTINUE;
    // Settled: the timer ends; the watch goes once the opener has been reaped as well.
    w->timer = 0;
    if (w->reaped) delete w;
    return G_SOURCE_REMOVE;
  }, watch);
}

void OpenWorkingFile(const std::string& web_root, const std::string& argument, const IniFile& config,
                     GtkWindow* parent) {
  std::string path = OperationFilePath(web_root, argument);
  if (!path.empty()) {
    OpenAndWatch(path, config, parent);
    return;
  }
  // The page names the file as its last "|" element.
  std::map<int, std::string> elements = SplitToIndexMap(argument, "|");
  std::string name = elements.empty() ? argument : elements.rbegin()->second;
  LogLine("the working file " + argument + " is not in " + web_root + "operation/");
  ShowLater(parent, FixedText(TextId::kOpenFileMissing) + name);
}
