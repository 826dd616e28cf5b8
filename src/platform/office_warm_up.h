// Readies a running office's document modules before the candidate's first documents arrive, so
// that opening a document pays for the window only: Writer and Calc are loaded, and their Office
// Open XML filters run, on small documents the office makes itself. Everything is loaded hidden and
// read-only: nothing shows, nothing joins the recent documents, no lock file is written.
#pragma once

#include <atomic>
#include <string>

// Connects to the office accepting UNO on `pipe_name` (waiting while it does not listen yet, for at
// most `timeout_ms` or until `stop` is set), then, for Writer and then Calc, makes a new document,
// stores it as .docx/.xlsx in a temporary folder and loads that file once (both hidden), and removes
// the folder. `program_folder` holds the office's soffice.bin. True when both modules were readied;
// otherwise *error says what failed.
bool WarmOfficeModules(const std::string& program_folder, const std::string& pipe_name, int timeout_ms,
                       const std::atomic<bool>& stop, std::string* error);
