// Small utilities shared by both programs.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Splits `text` at `separator` (multi-byte aware): blanks at both ends are removed first; a
// separator at the start of the remaining text ends the splitting and the remainder, separator
// included, becomes the last token. Tokens are not trimmed.
std::map<int, std::string> SplitToIndexMap(std::string_view text, std::string_view separator);
std::map<std::string, int> SplitToSet(std::string_view text, std::string_view separator);
