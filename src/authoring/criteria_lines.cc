/*
 * Splits a criteria or feedback file into numbered lines and indexes the entries the graders would
 * read, so that a check can look a value up and also name the line it came from. parse fills three
 * tables together: every line in order, the first header line of each lower-cased section name,
 * and, for each readable section, the index of the first line of each lower-cased key. load only
 * reads the bytes and hands them to parse. Lookups return pointers into the line list, which stay
 * valid until the next load or parse.
 */
#include "authoring/criteria_lines.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "common/text.h"

namespace {

std::string Lower(std::string_view s) { return GbkToLowerAscii(s); }

std::string Unquoted(std::string_view v) {
  v = TrimBlanks(v);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

// Blanks before the sign are skipped, but blanks between the sign and the digits are not: " +7"
// gives 7, "+ 7" gives nullopt and "12abc" gives 12. Once the value reaches 10^11, further digits
// are still consumed but no longer added, so a long run of digits stays below about 10^12 instead
// of overflowing.
std::optional<long long> LeadingInteger(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return std::nullopt;
  long long n = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    n = n < 100000000000LL ? n * 10 + (value[i] - '0') : n;
  return negative ? -n : n;
}

bool CriteriaLines::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  parse(bytes.str());
  return true;
}

void CriteriaLines::parse(const std::string& bytes) {
  lines_.clear();
  read_.clear();
  section_line_.clear();
  std::string section;
  bool section_read = false;  // whether this section's keys are the ones the graders read
  size_t start = 0;
  // A last line without "\n" is kept, and a trailing "\n" adds no empty line: "a\n" is one line
  // and "a\n\nb" is three.
  for (int number = 1; start < bytes.size(); ++number) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = bytes.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    start = end + 1;
    IniLine line;
    line.line = number;
    line.raw = raw;
    std::string_view trimmed = TrimBlanks(raw);
    if (!trimmed.empty() && trimmed.front() == '[') {
      size_t close = trimmed.find(']');
      section = std::string(TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      line.section = section;
      line.header = true;
      std::string lower = Lower(section);
      // Only the first header of a name makes its keys readable. Keys before any header are never
      // readable, because section_read starts false.
      section_read = section_line_.emplace(lower, number).second;
      lines_.push_back(line);
      continue;
    }
    line.section = section;
    size_t eq = raw.find('=');
    // Lines starting with ";" and lines without "=" are kept for messages but never indexed.
    // emplace leaves the first of duplicate keys in place.
    if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos) {
      line.key = std::string(TrimBlanks(std::string_view(raw).substr(0, eq)));
      line.value = Unquoted(std::string_view(raw).substr(eq + 1));
      if (section_read && !line.key.empty()) read_[Lower(section)].emplace(Lower(line.key), lines_.size());
    }
    lines_.push_back(line);
    if (end == bytes.size()) break;
  }
}

const IniLine* CriteriaLines::find(const std::string& section, const std::string& key) const {
  auto s = read_.find(Lower(section));
  if (s == read_.end()) return nullptr;
  auto k = s->second.find(Lower(key));
  return k == s->second.end() ? nullptr : &lines_[k->second];
}

bool CriteriaLines::has(const std::string& section, const std::string& key) const {
  const IniLine* l = find(section, key);
  return l && !l->value.empty();
}

std::string CriteriaLines::text(const std::string& section, const std::string& key) const {
  const IniLine* l = find(section, key);
  return l ? l->value : std::string();
}

long long CriteriaLines::integer(const std::string& section, const std::string& key, long long absent) const {
  const IniLine* l = find(section, key);
  if (!l) return absent;
  // A key that is present but has no leading number reads as 0, not as absent.
  return LeadingInteger(l->value).value_or(0);
}

std::vector<const IniLine*> CriteriaLines::section(const std::string& name) const {
  std::vector<const IniLine*> out;
  auto s = read_.find(Lower(name));
  if (s == read_.end()) return out;
  for (const auto& [key, index] : s->second) out.push_back(&lines_[index]);
  // read_ is ordered by lower-cased key, so the entries are sorted back into file order by line
  // number.
  std::sort(out.begin(), out.end(), [](const IniLine* a, const IniLine* b) { return a->line < b->line; });
  return out;
}

int CriteriaLines::sectionLine(const std::string& name) const {
  auto it = section_line_.find(Lower(name));
  return it == section_line_.end() ? 0 : it->second;
}
