// Paths read from configuration and criteria files may be written the Windows way. Inside the system
// "/" separates folders: every single-byte "\" becomes "/" (a GBK trail byte 0x5C is left alone),
// and a drive "X:" becomes the folder of setting [drives] x of the configuration, by default
// <user data folder>/quizhost/drive_x; a leading "~", "$HOME" or "${HOME}" in that setting is the
// user's home folder. POSIX paths pass unchanged. In the Windows edition such a path is the system's
// own: MapWindowsPath leaves it as written and a drive is itself.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"  // ToSlashes

std::string MapWindowsPath(std::string_view path);
// The folder that drive letter `drive` maps to (no trailing separator).
std::string DriveFolder(char drive);
