// INI files with the semantics of the Windows private-profile functions: section and key names
// without regard to case, the first of duplicate sections or keys wins, blanks around names and values
// are ignored, one pair of enclosing quotes is removed from a value, comment lines (";") and lines
// without "=" are ignored. Every read goes to disk; writes keep every other byte of the file and
// replace it atomically.
#pragma once

#include <string>

inline constexpr int INI_ABSENT = -999998;
// Buffer sizes of the readers: values are cut to size - 1 bytes.
inline constexpr int kIniValueBuffer = 260;
inline constexpr int kIniIndexBuffer = 32;  // [server] index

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
