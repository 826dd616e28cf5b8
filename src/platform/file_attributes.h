// Windows file attributes read from a POSIX file system.
//
// Read-only is the owner's write permission bit being clear. Hidden, system and archive come from the
// DOS attribute word that Samba (and ksmbd) keep in the extended attribute "user.DOSATTRIB" when a
// file has one; without it, a file is hidden when its name starts with "." or is listed in its
// folder's ".hidden" file (the file managers' convention), archive is set for regular files, and
// system is clear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum FileAttribute : uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeArchive = 0x20,
};

// The attribute word of `path` (only the four bits above are reported); -1 when it does not exist.
int64_t GetFileAttributeWord(const std::string& path);
// Whether `path` exists and carries `attribute`.
bool HasFileAttribute(const std::string& path, FileAttribute attribute);

// The DOS attribute word of a "user.DOSATTRIB" value: the binary record that Samba writes (a
// NUL-terminated hex text padded to two bytes, a 16-bit version, a 32-bit level, then the version's
// fields) or, failing that, its leading hex text ("0x22"). -1 when neither can be read.
int64_t ParseDosAttribute(std::string_view value);
