// Opening a working file for the candidate and making sure it was opened: the opener's exit status
// and the editor's window are watched from the main loop, and a failure is shown in a message box.
#pragma once

#include <gtk/gtk.h>

#include <string>

class IniFile;

// What is known about a started opener after some time.
struct OpenerProgress {
  bool started = true;      // the opener program could be started
  bool exited = false;      // it has ended ...
  int exit_status = 0;      // ... with this status
  bool window_shown = false;  // a window titled with the file's name is on the screen
  bool other_window_shown = false;  // a window that was not there before the opener started, without it
  int elapsed_ms = 0;
  int limit_ms = 0;
};

enum class OpenerVerdict { kWaiting, kOpened, kNoProgram, kFailed, kNoWindow, kEditorAsks };

// A window with the file's name settles it; an opener that cannot be started or ends with a failure
// status fails at once (xdg-open's status 3: no program for the file); one that ends well without a
// window (it handed the file to a running editor) is given the rest of the time limit. At the limit,
// a new window without the file's name means the editor is up but asks something first (a dialog
// such as "Document in Use").
OpenerVerdict JudgeOpener(const OpenerProgress& progress);

// Starts the opener of [platform] opener for `path` (on-disk spelling) and watches it for
// [platform] opener_timeout seconds (default 120). A failure shows its message over `parent`;
// every outcome gets a log line. Returns at once.
void OpenAndWatch(const std::string& path, const IniFile& config, GtkWindow* parent);

// Opens the working file that the page's "|"-separated `argument` names below `web_root` with
// OpenAndWatch; a file that is not there is named in a message box over `parent` and a log line.
void OpenWorkingFile(const std::string& web_root, const std::string& argument, const IniFile& config,
                     GtkWindow* parent);
