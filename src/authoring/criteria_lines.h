// A criteria or feedback file read line by line, as the graders' INI reader sees it (names without
// regard to case, the first of duplicate sections and keys wins, blanks around names and values and
// one pair of enclosing quotes dropped), with the line of every entry kept for messages.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct IniLine {
  int line = 0;          // 1-based
  std::string section;   // as written
  std::string key;       // as written; empty for a section header or a line without "="
  std::string value;     // GBK, trimmed and unquoted
  std::string raw;       // the whole line, without its end
  bool header = false;   // a "[section]" line
};

class CriteriaLines {
 public:
  // False when the file cannot be read.
  bool load(const std::string& path);
  void parse(const std::string& bytes);

  const std::vector<IniLine>& lines() const { return lines_; }
  // The entry the graders read, or nullptr: the first key of the first section of that name.
  const IniLine* find(const std::string& section, const std::string& key) const;
  // Whether the key is read and not empty.
  bool has(const std::string& section, const std::string& key) const;
  std::string text(const std::string& section, const std::string& key) const;
  // The leading decimal integer of the value (0 without one), or `absent` when the key is absent.
  long long integer(const std::string& section, const std::string& key, long long absent) const;
  // Entries of the first section of that name, in file order.
  std::vector<const IniLine*> section(const std::string& name) const;
  // Line of the first header of the section, 0 when there is none.
  int sectionLine(const std::string& name) const;

 private:
  std::vector<IniLine> lines_;
  // lower-case section -> lower-case key -> index into lines_ (the first one).
  std::map<std::string, std::map<std::string, size_t>> read_;
  std::map<std::string, int> section_line_;
};

// The leading decimal integer of a value with an optional sign, as the platform's integer reader
// takes it; nullopt when the value does not start with one.
std::optional<long long> LeadingInteger(const std::string& value);
