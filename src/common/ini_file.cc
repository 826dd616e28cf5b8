#include "common/ini_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/name_table.h"
#include "common/text.h"

namespace {

// The first of the bytes `a` and `b` in [p, end), or end. Criteria files run to tens of thousands of
// short lines, and each is searched for its '=' and its end: sixteen bytes at a time here (every
// x86-64 processor has SSE2), inline, costs a few instructions per line where a library call costs
// its entry and set-up twice per line.
[[gnu::always_inline]] inline const char* FindEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)));
    if (found != 0) return p + __builtin_ctz(static_cast<unsigned>(found));
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

// Where a key's value lies in the file's bytes, and where a new key or section would go.
struct Location {
  bool section_found = false;
  size_t insert_at = 0;  // after the section's last non-blank line
  bool key_found = false;
  size_t value_begin = 0;  // the trimmed value, quotes included
  size_t value_end = 0;
};

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

Location Locate(std::string_view data, std::string_view section, std::string_view key) {
  Location loc;
  bool in_section = false;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t next = nl == std::string_view::npos ? data.size() : nl + 1;
    std::string_view line = data.substr(pos, (nl == std::string_view::npos ? data.size() : nl) - pos);
    std::string_view text = Trim(line);
    if (!text.empty() && text[0] == '[') {
      if (in_section) break;  // the first section of that name wins
      size_t close = text.find(']');
      std::string_view name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      if (GbkEqualsNoCase(name, section)) {
        in_section = true;
        loc.section_found = true;
        loc.insert_at = next;
      }
    } else if (in_section && !text.empty()) {
      loc.insert_at = next;
      size_t eq = text[0] == ';' ? std::string_view::npos : text.find('=');
      if (eq != std::string_view::npos && GbkEqualsNoCase(Trim(text.substr(0, eq)), key)) {
        loc.key_found = true;
        size_t eq_in_data = static_cast<size_t>(text.data() - data.data()) + eq;
        std::string_view raw = data.substr(eq_in_data + 1, pos + line.size() - eq_in_data - 1);
        std::string_view value = Trim(raw);
        loc.value_begin = value.empty() ? eq_in_data + 1 : static_cast<size_t>(value.data() - data.data());
        loc.value_end = loc.value_begin + value.size();
        return loc;
      }
    }
    pos = next;
  }
  return loc;
}


// Section and key names compared as the profile functions compare them: ASCII letters without
// regard to case, the bytes of a GBK double-byte character as they are. Hashing folds the same way,
// so a lookup needs no lower-cased copy of its names.
std::size_t FoldHash(std::string_view s, std::size_t h) {
  // Up to eight ASCII bytes at a time, their capitals made small all at once: criteria keys are
  // short ASCII names, looked up tens of times per paragraph or cell. A word with a GBK byte ends
  // this; two names that fold alike have their GBK bytes in the same places, so both take the same
  // path. The length is mixed in last, so that a short last word's zero padding tells nothing.
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = std::min<std::size_t>(8, s.size() - i);
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, n);
    if (word & kHigh) break;
    word = LowerAsciiWord(word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    i += n;
  }
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (GbkCharSize(s, i) == 2) {
      h = (h ^ c) * 1099511628211ull;  // a double-byte character: both bytes as they are
      c = static_cast<unsigned char>(s[++i]);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<unsigned char>(c - 'A' + 'a');
    }
    h = (h ^ c) * 1099511628211ull;
  }
  return (h ^ s.size()) * 0x9E3779B97F4A7C15ull;
}

std::uint64_t NameHash(std::string_view name) {
  // The final mix spreads the hash over the low bits that pick a slot.
  std::uint64_t h = FoldHash(name, 14695981039346656037ull);
  return h ^ (h >> 29);
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

[[gnu::always_inline]] inline std::string_view Trimmed(const char* from, const char* to) {
  while (from < to && IsBlank(*from)) ++from;
  while (to > from && IsBlank(to[-1])) --to;
  return std::string_view(from, static_cast<std::size_t>(to - from));
}

const char* LineEnd(const char* from, const char* end) { return FindEither(from, end, '\n', '\n'); }
const char* After(const char* eol, const char* end) { return eol == end ? end : eol + 1; }

}  // namespace

// The next key line of a section's lines [*at, end), which hold no section line: blank lines,
// comments (";") and lines without '=' are passed over. A line is searched once, for its '=' and
// then for its end, and each half is trimmed at its ends only.
bool IniSnapshot::KeyLines::parseNext(Line* line) {
  const char* p = at_;
  while (p < end_) {
    while (p < end_ && IsBlank(*p) && *p != '\n') ++p;
    if (p == end_) break;
    if (*p == '\n' || *p == ';') {
      p = After(*p == '\n' ? p : LineEnd(p, end_), end_);
      continue;
    }
    const char* q = FindEither(p, end_, '=', '\n');
    if (q == end_ || *q == '\n') {
      p = After(q, end_);
      continue;
    }
    const char* eol = LineEnd(q + 1, end_);
    *line = {Trimmed(p, q), Trimmed(q + 1, eol)};
    at_ = After(eol, end_);
    return true;
  }
  at_ = end_;
  return false;
}

// The keys as Locate finds them: the first value of each key in the first section of each name.
// Names and values are views into `bytes`, which never changes after indexing.
//
// Indexing only finds the sections. A section of a few lines is read from its bytes whenever it is
// asked: criteria files hold thousands of small sections, each read once, and their lines kept
// side by side took more fresh pages than all the rest of a grading run. A larger section's lines
// are kept, with a table of its keys.
struct IniSnapshot::Data {
  struct Section {
    std::string_view name;
    std::string_view text;  // its lines: from after its own line to the next section line
    std::size_t first = 0;  // kept lines: entries[first, end), with their table key_tables[keys]
    std::size_t end = 0;
    int keys = -1;          // -1: read from `text` when asked
  };
  static constexpr std::size_t kMaxUnkeptBytes = 256;

  std::string path;
  bool exists = false;
  std::string bytes;
  std::vector<Section> sections;
  std::vector<Line> entries;
  std::vector<NameTable> key_tables;  // per kept section: indices into entries, the first line of each key
  NameTable section_names;

  int section(std::string_view name) const {
    return section_names.find(NameHash(name),
                              [&](int s) { return GbkEqualsNoCase(sections[static_cast<std::size_t>(s)].name, name); });
  }
  KeyLines keyLines(int section) const {
    KeyLines lines;
    if (section < 0) return lines;
    const Section& s = sections[static_cast<std::size_t>(section)];
    if (s.keys >= 0) {
      lines.kept_ = entries.data() + s.first;
      lines.kept_end_ = entries.data() + s.end;
    } else {
      lines.at_ = s.text.data();
      lines.end_ = s.text.data() + s.text.size();
    }
    return lines;
  }
  bool entry(int section, std::string_view key, Line* found) const {
    if (section < 0) return false;
    const Section& s = sections[static_cast<std::size_t>(section)];
    if (s.keys < 0) {
      KeyLines lines = keyLines(section);
      while (lines.next(found))
        if (GbkEqualsNoCase(found->key, key)) return true;
      return false;
    }
    int i = key_tables[static_cast<std::size_t>(s.keys)].find(
        NameHash(key), [&](int e) { return GbkEqualsNoCase(entries[static_cast<std::size_t>(e)].key, key); });
    if (i < 0) return false;
    *found = entries[static_cast<std::size_t>(i)];
    return true;
  }

  // A section line is one whose first character other than a blank is '['. The library's search
  // finds each '[' (few in a criteria file, against tens of thousands of key lines), and the blanks
  // before it tell whether it begins its line.
  void index() {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    sections.reserve(bytes.size() / 64 + 1);  // never written past the last: takes no memory
    const char* text = nullptr;  // the open section's lines begin here; null outside a section
    for (const char* p = begin; p < end;) {
      const void* bracket = std::memchr(p, '[', static_cast<std::size_t>(end - p));
      if (!bracket) break;
      p = static_cast<const char*>(bracket);
      const char* line_start = p;
      while (line_start > begin && IsBlank(line_start[-1]) && line_start[-1] != '\n') --line_start;
      if (line_start > begin && line_start[-1] != '\n') {
        ++p;  // within a line
        continue;
      }
      if (text) close(text, line_start);
      const char* eol = LineEnd(p, end);
      std::string_view line = Trimmed(p, eol);
      std::size_t closing = line.find(']');
      std::string_view name = Trim(line.substr(1, closing == std::string_view::npos ? std::string_view::npos : closing - 1));
      p = After(eol, end);
      // A repeated section is left out: lookups answer from the first one.
      bool added = section_names.add(NameHash(name), static_cast<int>(sections.size()), [&](int s) {
        return GbkEqualsNoCase(sections[static_cast<std::size_t>(s)].name, name);
      });
      if (added) sections.push_back(Section{name, {}, 0, 0, -1});
      text = added ? p : nullptr;
    }
    if (text) close(text, end);
  }

  // Ends the last section at `to`; a large one has its lines kept and its keys put in a table.
  void close(const char* from, const char* to) {
    Section& section = sections.back();
    section.text = std::string_view(from, static_cast<std::size_t>(to - from));
    if (section.text.size() <= kMaxUnkeptBytes) return;
    section.first = entries.size();
    KeyLines lines = keyLines(static_cast<int>(sections.size() - 1));
    Line line;
    while (lines.next(&line)) entries.push_back(line);
    section.end = entries.size();
    section.keys = static_cast<int>(key_tables.size());
    NameTable& keys = key_tables.emplace_back();
    keys.reserve(section.end - section.first);
    for (std::size_t e = section.first; e < section.end; ++e)
      keys.add(NameHash(entries[e].key), static_cast<int>(e),
               [&](int i) { return GbkEqualsNoCase(entries[static_cast<std::size_t>(i)].key, entries[e].key); });
  }
};

IniSnapshot::IniSnapshot() : data_(std::make_shared<Data>()) {}

IniSnapshot IniSnapshot::Read(const std::string& path, const IniFileReader& reader) {
  auto data = std::make_shared<Data>();
  data->path = path;
  data->exists = !path.empty() && reader(path, &data->bytes);
  if (!data->exists) data->bytes.clear();
  data->index();
  IniSnapshot snapshot;
  snapshot.data_ = std::move(data);
  return snapshot;
}

IniSnapshot IniSnapshot::FromBytes(std::string path, std::string bytes) {
  auto data = std::make_shared<Data>();
  data->path = std::move(path);
  data->exists = true;
  data->bytes = std::move(bytes);
  data->index();
  IniSnapshot snapshot;
  snapshot.data_ = std::move(data);
  return snapshot;
}

const std::string& IniSnapshot::path() const { return data_->path; }
bool IniSnapshot::exists() const { return data_->exists; }
const std::string& IniSnapshot::bytes() const { return data_->bytes; }

IniSnapshot::Section IniSnapshot::section(std::string_view name) const {
  Section section;
  section.data_ = data_.get();
  section.section_ = data_->section(name);
  return section;
}

void IniSnapshot::forEachSection(
    const std::function<void(std::string_view name, const Section& section)>& visit) const {
  Section section;
  section.data_ = data_.get();
  for (std::size_t s = 0; s < data_->sections.size(); ++s) {
    section.section_ = static_cast<int>(s);
    visit(data_->sections[s].name, section);
  }
}

bool IniSnapshot::Section::find(std::string_view key, std::string_view* value) const {
  Line line;
  if (!data_ || !data_->entry(section_, key, &line)) return false;
  *value = UnquoteIniValue(line.value);
  return true;
}

IniSnapshot::KeyLines IniSnapshot::Section::keyLines() const { return data_ ? data_->keyLines(section_) : KeyLines(); }

std::string_view IniSnapshot::Section::view(std::string_view key, int size) const {
  std::string_view value;
  if (size <= 0 || !find(key, &value)) return {};
  return value.substr(0, static_cast<std::size_t>(size - 1));
}

int ParseProfileInt(std::string_view value, int fallback) {
  if (value.empty()) return fallback;
  size_t i = 0;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  uint32_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10 + static_cast<uint32_t>(value[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

int IniSnapshot::Section::readIntOr(std::string_view key, int fallback) const {
  std::string_view value;
  if (!find(key, &value)) return fallback;
  return ParseProfileInt(value, fallback);
}

namespace {

const char* LineEnd(std::string_view data) {
  size_t nl = data.find('\n');
  return nl != std::string_view::npos && nl > 0 && data[nl - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  std::string data(text);
  std::string eol = data.empty() ? "\n" : LineEnd(data);
  Location loc = Locate(data, section, key);
  std::string line = std::string(key) + "=" + std::string(value);
  if (loc.key_found) {
    data.replace(loc.value_begin, loc.value_end - loc.value_begin, value);
  } else if (loc.section_found) {
    std::string insert = line + eol;
    if (loc.insert_at > 0 && data[loc.insert_at - 1] != '\n') insert = eol + insert;
    data.insert(loc.insert_at, insert);
  } else {
    if (!data.empty() && data.back() != '\n') data += eol;
    data += "[" + std::string(section) + "]" + eol + line + eol;
  }
  return data;
}
