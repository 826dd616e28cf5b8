// The shell's side of self-update: at start-up a waiting updater copy is swapped in and the update
// worker starts; when the worker has a complete archive, the main window asks the user and, on yes,
// starts the updater and quits.
#pragma once

#include <functional>
#include <string>

// Called on the worker thread when a complete archive is ready. It must deliver the update-ready
// message to the main window and return only after the window has handled it (when the window does
// not exist yet, it waits for it).
using UpdateReadyNotifier = std::function<void()>;

// Start-up step; returns 1, or 0 when the worker could not be started.
int PrepareUpdaterAndStartCheck(const std::string& version, const std::string& download_folder,
                                UpdateReadyNotifier notify_main_window);

// Asks a yes/no question (texts in GBK); the shell passes its message box.
using YesNoQuestion = std::function<bool(const std::string& text, const std::string& caption)>;

// Handler of the update-ready message on the main thread. Returns true when the updater was started
// and the shell must quit through its normal clean-up.
bool OnUpdateReady(const YesNoQuestion& ask);

// Program names in the installation folder.
inline constexpr char kUpdaterName[] = "update";
inline constexpr char kWaitingUpdaterPrefix[] = "update_";  // + version
inline constexpr char kPreviousUpdaterName[] = "update.bak";

// Swaps a waiting updater copy (update_<version>) in place of "update", keeping the old one as
// "update.bak"; a stale "update.bak" from an earlier swap is removed first. Does nothing when no
// copy waits. PrepareUpdaterAndStartCheck does this first; tests and tools call it alone.
void SwapInWaitingUpdater(const std::string& install_dir, const std::string& version);
