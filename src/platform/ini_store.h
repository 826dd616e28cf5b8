// INI files on disk with the semantics of the Windows private-profile functions (the text's rules
// are in common/ini_file.h). Every read sees the file as it is on disk at that moment, so a value
// written by another process is seen by the next read. A parsed copy of the last file read is reused
// only while the file is provably unchanged (same identity, size and times, and a modification time
// well before the copy was made). Writes keep every other byte of the file and replace it atomically.
#pragma once

#include <string>

#include "common/ini_file.h"

enum ConfigStatus { kConfigFound = 0, kConfigDistFallback = 1, kConfigMissing = 2 };

// The private-profile primitives. `ProfileReadString` copies at most size - 1 bytes of the value (or of
// `fallback` when the file, section or key is absent) into `buffer`, NUL-terminates it and returns
// the number of bytes stored. `ProfileReadInt` parses the leading decimal integer with an optional
// sign (0 when there is none) and returns `fallback` when the key is absent. `ProfileWriteString`
// creates the file, section or key as needed and returns false when the file could not be replaced.
int ProfileReadString(const std::string& path, const char* section, const char* key,
                      const char* fallback, char* buffer, int size);
int ProfileReadInt(const std::string& path, const char* section, const char* key, int fallback);
bool ProfileWriteString(const std::string& path, const char* section, const char* key,
                        const std::string& value);

// Reads a whole file (at most 16 MiB of it); false when it cannot be read or is not a regular file.
bool ReadIniFileBytes(const std::string& path, std::string* data);

class IniFile {
 public:
  // Locates conf/global.ini below the installation folder, falling back to conf/global.ini-dist.
  IniFile();
  // Any other INI file; an empty path falls back to the default construction.
  explicit IniFile(const std::string& path);

  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }
  ConfigStatus status() const { return status_; }

  // Whether something exists at path (a folder counts).
  bool exists() const;
  // 0 with `buffer` untouched when the file does not exist; else the count of bytes stored.
  int readString(const char* section, const char* key, char* buffer, int size) const;
  // 0 with `out` untouched when the file does not exist; else stores the value (INI_ABSENT when the
  // key is absent) and returns 1.
  int readInt(const char* section, const char* key, int* out) const;
  int writeInt(const char* section, const char* key, int value);
  int writeVersion(const std::string& text);

  // Conveniences over the primitives for the common call shapes: the value cut to size - 1 bytes
  // ("" when the file or key is absent), and an integer read with the caller's own sentinel.
  std::string readText(const char* section, const char* key, int size = kIniValueBuffer) const;
  int readIntOr(const char* section, const char* key, int fallback) const;

 private:
  void locateConfiguration();

  std::string path_;
  std::string folder_;
  ConfigStatus status_ = kConfigFound;
};
