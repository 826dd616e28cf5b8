// The current user's desktop folder.
#pragma once

#include <string>

// The desktop folder as the desktop environment names it: XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), with "$HOME" expanded; ~/Desktop when the file
// or the entry is missing. No trailing separator; the folder is not created.
std::string GetDesktopFolder();

// $HOME, else the account's home folder; no trailing separator.
std::string UserHomeFolder();
