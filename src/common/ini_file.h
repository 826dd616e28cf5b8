// INI text with the semantics of the Windows private-profile functions: section and key names
// without regard to case, the first of duplicate sections or keys wins, blanks around names and values
// are ignored, one pair of enclosing quotes is removed from a value, comment lines (";") and lines
// without "=" are ignored. This is the text alone; platform/ini_store.h reads and writes the files.
//
// IniSnapshot (criteria and feedback texts of one grading run) holds one file's bytes as read once;
// lookups never touch the disk again and allocate nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int INI_ABSENT = -999998;
// Buffer sizes of the readers: values are cut to size - 1 bytes.
inline constexpr int kIniValueBuffer = 260;
inline constexpr int kIniIndexBuffer = 32;  // [server] index

// Reads a whole INI file into `data`; false when it cannot be read.
using IniFileReader = std::function<bool(const std::string& path, std::string* data)>;

// The leading decimal integer of a value with an optional sign, wrapping like the 32-bit platform
// parse (0 when there is no digit); `fallback` for an empty value.
int ParseProfileInt(std::string_view value, int fallback);

// `data` with [section] key set to `value`: an existing value's bytes are replaced, a missing key is
// added at the end of its section, a missing section at the end of the text, in the text's own line
// ends. Every other byte stays as it was.
std::string IniWithValue(std::string_view data, std::string_view section, std::string_view key,
                         std::string_view value);

// A value as the profile reader reports it: one pair of enclosing quotes removed.
inline std::string_view UnquoteIniValue(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// An immutable, indexed copy of one INI file. Copies share the index.
class IniSnapshot {
  struct Data;

 public:
  // A key line: its name and value, trimmed, quotes still on.
  struct Line {
    std::string_view key, value;
  };

  // The key lines of one section in file order, read one at a time.
  class KeyLines {
   public:
    bool next(Line* line) {
      if (kept_ != kept_end_) {
        *line = *kept_++;
        return true;
      }
      return at_ != end_ && parseNext(line);
    }

   private:
    friend struct Data;
    bool parseNext(Line* line);
    const Line* kept_ = nullptr;  // the section's lines as kept by the index
    const Line* kept_end_ = nullptr;
    const char* at_ = nullptr;  // or its bytes, read as they are asked
    const char* end_ = nullptr;
  };

  IniSnapshot();  // an absent file
  // Reads `path` once with `reader`; a file that cannot be read gives an absent snapshot.
  static IniSnapshot Read(const std::string& path, const IniFileReader& reader);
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
    template <typename Visit>
    void forEachEntry(Visit&& visit) const {
      KeyLines lines = keyLines();
      Line line;
      while (lines.next(&line)) visit(line.key, UnquoteIniValue(line.value));
    }
    // The section's key lines in file order (none for an absent section).
    KeyLines keyLines() const;

   private:
    friend class IniSnapshot;
    const Data* data_ = nullptr;
    int section_ = -1;
  };
  Section section(std::string_view name) const;
  // Calls `visit` with the name and the lines of every section, in file order; a repeated section
  // is not visited again (lookups answer from its first one).
  void forEachSection(const std::function<void(std::string_view name, const Section& section)>& visit) const;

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
