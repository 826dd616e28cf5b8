// The mapped drives in the file manager's side bar and in the file dialogs: GTK's bookmarks file
// holds one "URI label" per line; the shell adds a line "file:///…/C盘 C:" per drive while it runs
// and takes away only the lines it added itself.
#pragma once

#include <string>
#include <vector>

class IniFile;

// $XDG_CONFIG_HOME/gtk-3.0/bookmarks, or ~/.config/gtk-3.0/bookmarks.
std::string GtkBookmarksFile();

// The bookmark lines of the drives a candidate works on: every drive set in [drives] and the drive
// of the candidate folder, each "file://<folder as on disk, percent-encoded> X:". Drives whose folder
// does not exist get no line (a log line says so).
std::vector<std::string> DriveBookmarkLines(const IniFile& config);

// Appends to `file` those of `lines` it does not hold yet and returns them (what RemoveBookmarks
// takes away later). Every other byte of the file stays as it was, lines that are not UTF-8
// included; the file is replaced atomically and keeps its permissions. A missing file (and its
// folder) is created; a file that cannot be read or written is left alone with a log line, and
// nothing is returned.
std::vector<std::string> AddBookmarks(const std::string& file, const std::vector<std::string>& lines);

// Removes one occurrence of each of `lines` from `file`, keeping every other line as it is now (the
// user may have changed the file meanwhile). Failures give a log line.
void RemoveBookmarks(const std::string& file, const std::vector<std::string>& lines);
