// INI files with the semantics of the Windows private-profile functions: section and key names
// without regard to case, the first of duplicate sections or keys wins, blanks around names and values
// are ignored, one pair of enclosing quotes is removed from a value, comment lines (";") and lines
// without "=" are ignored.
//
// Two readers with two promises:
// - The profile functions and IniFile (configuration such as conf/global.ini): every read sees the
//   file as it is on disk at that moment, so a value written by another process is seen by the
//   next read. A parsed copy of the last file read is reused only while the file is provably
//   unchanged (same identity, size and times, and a modification time well before the copy was made).
//   Writes keep every other byte of the file and replace it atomically.
// - IniSnapshot (criteria and feedback texts of one grading run): the file is read once, when the
//   snapshot is made; lookups never touch the disk again and allocate nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// Reads a whole file (at most 16 MiB of it); false when it cannot be read or is not a regular file.
using IniFileReader = std::function<bool(const std::string& path, std::string* data)>;
bool ReadIniFileBytes(const std::string& path, std::string* data);

// An immutable, indexed copy of one INI file. Copies share the index.
class IniSnapshot {
  struct Data;

 public:
  IniSnapshot();  // an absent file
  // Reads `path` once with `reader`; a file that cannot be read gives an absent snapshot.
  static IniSnapshot Read(const std::string& path, const IniFileReader& reader = ReadIniFileBytes);
  static IniSnapshot FromBytes(std::string path, std::string bytes);

  const std::string& path() const;
  bool exists() const;
  const std::string& bytes() const;  // the file as read

  // One section, found once, for reading many of its keys; an absent section has no keys. Valid
  // while a copy of the snapshot lives.
  class Section {
   public:
    // The value of key (enclosing quotes removed); false when absent.
    bool find(std::string_view key, std::string_view* value) const;
    // The value cut to size - 1 bytes, "" when absent, as the profile reader reports it.
    std::string_view view(std::string_view key, int size = 260) const;
    // The leading integer of the value as the profile reader parses it; `fallback` when the key is
    // absent or its value empty.
    int readIntOr(std::string_view key, int fallback) const;
    // Calls `visit` with the name and value (enclosing quotes removed) of every key line of the
    // section, in file order: a reader that knows its keys takes the ones present instead of trying
    // each. A repeated key comes once per line; lookups answer with its first line.
    void forEachEntry(const std::function<void(std::string_view key, std::string_view value)>& visit) const;

   private:
    friend class IniSnapshot;
    const Data* data_ = nullptr;
    int section_ = -1;
  };
  Section section(std::string_view name) const;

  // The same reads with the section named each time.
  bool find(std::string_view section, std::string_view key, std::string_view* value) const {
    return this->section(section).find(key, value);
  }
  std::string_view view(std::string_view section, std::string_view key, int size = 260) const {
    return this->section(section).view(key, size);
  }
  std::string readText(std::string_view section, std::string_view key, int size = 260) const {
    return std::string(view(section, key, size));
  }
  int readIntOr(std::string_view section, std::string_view key, int fallback) const {
    return this->section(section).readIntOr(key, fallback);
  }

 private:
  std::shared_ptr<const Data> data_;
};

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
