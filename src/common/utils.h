// Small utilities shared by both programs.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Folder of the running program, without a trailing separator. The environment variable
// QUIZHOST_INSTALL_DIR, when set and non-empty, takes its place (tests and tools use it to point the
// system at another installation).
std::string InstallDir();

// Whether a file or folder exists at `path`; trailing separators are ignored and paths longer than
// 259 bytes are rejected.
bool PathExists(const std::string& path);

// Splits `text` at `separator` (multi-byte aware): blanks at both ends are removed first; a
// separator at the start of the remaining text ends the splitting and the remainder, separator
// included, becomes the last token. Tokens are not trimmed.
std::map<int, std::string> SplitToIndexMap(std::string_view text, std::string_view separator);
std::map<std::string, int> SplitToSet(std::string_view text, std::string_view separator);

// Replaces `target` by `data` through a temporary file in the same folder and a rename, keeping the
// file's permissions (a new file gets 0666 less the umask). False when it could not be written.
bool ReplaceFileAtomically(const std::string& target, const std::string& data);
