// The candidate's editor, started in the background with the shell so that the first "open file"
// finds it running: LibreOffice on the user's own profile (the one the desktop's opener reaches),
// prepared so that documents open without a tip dialog or a first-start bar. A file handed to
// `libreoffice` then opens in this office at once. Once the office is up, its Writer and Calc are
// readied in the background (hidden, from a worker thread), so that the first document of each
// kind does not wait for its module to load.
//
// The office's start takes seconds of work on every core, so it waits for the start page (or a few
// seconds at most): started with the shell, it held up the browser's processes and the first page.
// A profile the office has never used is made at once, though, and a file to open waits for that:
// the office that makes it ends when it is done, and a file handed to it would be lost.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class IniFile;

class CandidateEditor {
 public:
  CandidateEditor() = default;
  ~CandidateEditor();
  CandidateEditor(const CandidateEditor&) = delete;
  CandidateEditor& operator=(const CandidateEditor&) = delete;

  // Starts the office unless [platform] editor_prestart is 0, no office is installed or an office
  // runs on the profile already. A profile the office has never used is made first by the office
  // itself (headless, ended after its start-up) and then prepared. Returns at once; the steps run
  // from the main loop.
  void start(const IniFile& config);

  // The start page has loaded: the office starts now if it was waiting for that.
  void pageShown();

  // Runs `open` (which hands a file to the editor) as soon as the office can take it: at once,
  // unless a new profile is still being made. An office still waiting for the start page is
  // started first.
  void beforeOpening(std::function<void()> open);

  // At the shell's end: the office started here is ended when it shows no window (no document of
  // the candidate's is open in it). An office with a window stays, as an editor does on a desktop.
  // An office not yet started is not started any more, and files waiting for it are dropped.
  void stopIfIdle();

 private:
  void prepareAndLaunch();
  void launchWhenDue();
  void stopWarmUp();

  std::vector<std::string> environment_;
  std::string profile_;
  guint init_watch_ = 0;
  guint page_wait_ = 0;        // the longest wait for the start page
  bool wanted_ = false;        // start() found the office to be started
  bool page_shown_ = false;
  bool launched_ = false;      // prepareAndLaunch() has run
  std::vector<std::function<void()>> opens_waiting_;  // for the new profile
  pid_t launcher_ = 0;
  double launched_at_ = 0;  // seconds since the epoch
  std::atomic<bool> stop_warm_up_{false};
  std::thread warm_up_;
};
