/*
 * Opens a working file and watches the outcome. OpenAndWatch starts the opener and allocates a
 * Watch, which a GLib child watch and a 250 ms poll timer share. Each tick adds to the elapsed
 * time, checks window titles and asks JudgeOpener for a verdict; Settle logs the verdict and
 * queues any message box. The Watch is freed only when the timer has ended and the child has been
 * reaped, whichever comes last.
 */
#include "shell/gui/opener_watch.h"

#include <sys/wait.h>

#include <algorithm>

#include "common/fixed_texts.h"
#include "platform/code_page.h"
#include "platform/ini_store.h"
#include "platform/log.h"
#include "common/text.h"
#include "platform/file_name_text.h"
#include "platform/gui/message_box.h"
#include "platform/opener.h"
#include "shell/gui/window_titles.h"

namespace {

constexpr int kPollMs = 250;
// At kPollMs 250, the default limit of 120000 ms is reached on the 480th tick.
constexpr int kDefaultLimitSeconds = 120;

struct Watch {
  std::string path;
  std::string name_utf8;  // what the editor's title shows
  GtkWindow* parent = nullptr;
  OpenerProgress progress;
  guint timer = 0;  // 0 once the poll timer has ended
  bool settled = false;
  bool reaped = false;
};

bool WindowWithName(const std::string& name) {
  // Any visible window whose title contains the file name matches, as a plain substring.
  std::vector<std::string> titles = VisibleWindowTitles();
  return std::any_of(titles.begin(), titles.end(),
                     [&](const std::string& title) { return title.find(name) != std::string::npos; });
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
  // Set first so that every final verdict ends the watch; kWaiting puts it back to false.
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
    case OpenerVerdict::kNoWindow:
      // limit_ms is shown in whole seconds, so 120000 prints "120 s".
      LogLine("no window for " + watch->path + " within " + std::to_string(watch->progress.limit_ms / 1000) + " s");
      ShowLater(watch->parent, FixedText(TextId::kOpenFileNoWindow) + name);
      return;
    case OpenerVerdict::kWaiting:
      watch->settled = false;
      return;
  }
}

void Step(Watch* watch) {
  // Once settled, later ticks and the child's exit leave the verdict alone.
  if (watch->settled) return;
  watch->progress.window_shown = WindowWithName(watch->name_utf8);
  Settle(watch, JudgeOpener(watch->progress));
}

}  // namespace

OpenerVerdict JudgeOpener(const OpenerProgress& progress) {
  // A window wins over everything else; a failing exit is judged at once. A kDone exit falls
  // through to the time check: exit 0 at 250 of 1000 ms gives kWaiting.
  if (progress.window_shown) return OpenerVerdict::kOpened;
  if (!progress.started) return OpenerVerdict::kNoProgram;
  if (progress.exited) {
    switch (ClassifyOpenerExit(progress.exit_status)) {
      case OpenerExit::kNoProgram: return OpenerVerdict::kNoProgram;
      case OpenerExit::kFailed: return OpenerVerdict::kFailed;
      case OpenerExit::kDone: break;
    }
  }
  return progress.elapsed_ms >= progress.limit_ms ? OpenerVerdict::kNoWindow : OpenerVerdict::kWaiting;
}

void OpenAndWatch(const std::string& path, const IniFile& config, GtkWindow* parent) {
  auto* watch = new Watch;
  watch->path = path;
  // Without a '/', rfind gives npos, npos + 1 wraps to 0, and the whole path is the name.
  std::string name = path.substr(path.rfind('/') + 1);
  // Window titles are compared in UTF-8, so a GBK name is converted.
  watch->name_utf8 = g_utf8_validate(name.c_str(), -1, nullptr) ? name : GbkToUtf8(name);
  watch->parent = parent;
  int seconds = config.readIntOr("platform", "opener_timeout", kDefaultLimitSeconds);
  // A zero or negative setting becomes 1 s, which is 4 ticks.
  watch->progress.limit_ms = std::max(1, seconds) * 1000;

  pid_t pid = StartOpener(path, config);
  // No child exists and no sources were added, so the watch is settled and freed right here.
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
          // An opener killed by a signal reports -1.
          w->progress.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          Step(w);
        }
        // When a failing exit settles first, the timer is still set and the watch stays. The next
        // tick returns early from Step, clears the timer and, finding it reaped, frees the watch.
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
    // This is the reverse order: the child is still running, so the child watch frees the watch
    // later.
    if (w->reaped) delete w;
    return G_SOURCE_REMOVE;
  }, watch);
}
