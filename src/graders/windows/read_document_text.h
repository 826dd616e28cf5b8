// The text of a file for the content checks: word-processor documents through the word processor,
// every other file as its raw bytes.
#pragma once

#include <string>

// The largest raw file that is read; a copied text is far smaller, and a larger file is reported
// as unreadable rather than exhausting memory.
inline constexpr long long kMaxRawDocumentSize = 64LL * 1024 * 1024;

// Reads the text of `path` (as written in a criteria file; Windows paths are mapped) into `text`.
// The kind comes from the whole path split at ".": element 1 equal to "doc" (or "docx", this build's
// own word-processor format) is read through the word processor, paragraph by paragraph, each
// paragraph ending with its CR mark; anything else is read as bytes up to the first zero byte,
// unconverted.
// Returns 0 when a text was produced, -1 when the word processor cannot be started, -2 when the
// file does not exist or cannot be read as a file (a folder, a device, too large); on -1 and -2
// `text` is left as it was. Errors while the word processor reads the document are thrown as
// AutomationError.
int ReadDocumentText(const std::string& path, std::string& text);
