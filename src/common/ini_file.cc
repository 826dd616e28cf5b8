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
const char* FindEither(const char* p, const char* end, char a, char b) {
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

}  // namespace

// The keys as Locate finds them: the first value of each key in the first section of each name.
// Names and values are views into `bytes`, which never changes after indexing. The keys of a
// section lie together, so the lookups of one section's checks stay within a few cache lines.
struct IniSnapshot::Data {
  using Entry = Line;
  struct Section {
    std::string_view name;
    std::size_t first = 0;  // its lines are entries[first, end)
    std::size_t end = 0;
    // Its table in key_tables, or -1. A section of a few lines is searched line by line instead:
    // criteria files hold thousands of small sections, each read once, and a record this small
    // keeps their list to a few pages.
    int keys = -1;
  };
  static constexpr std::size_t kMaxUnindexedLines = 8;

  std::string path;
  bool exists = false;
  std::string bytes;
  std::vector<Section> sections;
  std::vector<Entry> entries;
  std::vector<NameTable> key_tables;  // per large section: indices into entries, the first line of each key
  NameTable section_names;

  int section(std::string_view name) const {
    return section_names.find(NameHash(name),
                              [&](int s) { return GbkEqualsNoCase(sections[static_cast<std::size_t>(s)].name, name); });
  }
  const Entry* entry(int section, std::string_view key) const {
    if (section < 0) return nullptr;
    const Section& s = sections[static_cast<std::size_t>(section)];
    if (s.keys < 0) {
      for (std::size_t e = s.first; e < s.end; ++e)
        if (GbkEqualsNoCase(entries[e].key, key)) return &entries[e];
      return nullptr;
    }
    int i = key_tables[static_cast<std::size_t>(s.keys)].find(NameHash(key), [&](int e) { return GbkEqualsNoCase(entries[static_cast<std::size_t>(e)].key, key); });
    return i < 0 ? nullptr : &entries[static_cast<std::size_t>(i)];
  }

  void index() {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // About one key in every eight bytes, without a pass to count the lines: the room past the end
    // is never written, so it takes no memory, and a file of shorter lines only grows the list.
    entries.reserve(bytes.size() / 8 + 1);
    sections.reserve(bytes.size() / 32 + 1);  // the same for sections, which are rarely this small
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto trimmed = [&](const char* from, const char* to) {
      while (from < to && blank(*from)) ++from;
      while (to > from && blank(to[-1])) --to;
      return std::string_view(from, static_cast<std::size_t>(to - from));
    };
    auto line_end = [&](const char* from) { return FindEither(from, end, '\n', '\n'); };
    auto after = [&](const char* eol) { return eol == end ? end : eol + 1; };
    // Every file is read line by line once, and criteria files run to tens of thousands of lines:
    // a line is searched once, for its '=' and then for its end, and each half is trimmed at its
    // ends only.
    bool in_section = false;  // false outside a section and in a repeated one
    for (const char* p = begin; p < end;) {
      while (p < end && blank(*p) && *p != '\n') ++p;
      if (p == end) break;
      if (*p == '\n' || *p == ';' || (!in_section && *p != '[')) {
        p = after(*p == '\n' ? p : line_end(p));
        continue;
      }
      if (*p == '[') {
        const char* eol = line_end(p);
        std::string_view text = trimmed(p, eol);
        std::size_t close = text.find(']');
        std::string_view name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        if (in_section) indexKeys(sections.back());
        in_section = section_names.add(NameHash(name), static_cast<int>(sections.size()), [&](int s) {
          return GbkEqualsNoCase(sections[static_cast<std::size_t>(s)].name, name);
        });
        if (in_section) sections.push_back(Section{name, entries.size(), entries.size(), -1});
        p = after(eol);
        continue;
      }
      const char* q = FindEither(p, end, '=', '\n');
      if (q == end || *q == '\n') {  // a line without '=' is no key
        p = after(q);
        continue;
      }
      const char* eol = line_end(q + 1);
      entries.push_back({trimmed(p, q), trimmed(q + 1, eol)});
      p = after(eol);
    }
    if (in_section) indexKeys(sections.back());
  }

  // A section's keys are indexed once its lines are all known, in a table sized for them.
  void indexKeys(Section& section) {
    section.end = entries.size();
    if (section.end - section.first <= kMaxUnindexedLines) return;
    section.keys = static_cast<int>(key_tables.size());
    NameTable& keys = key_tables.emplace_back();
    keys.reserve(entries.size() - section.first);
    for (std::size_t e = section.first; e < entries.size(); ++e)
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
  const Data::Entry* entry = data_ ? data_->entry(section_, key) : nullptr;
  if (!entry) return false;
  *value = UnquoteIniValue(entry->value);
  return true;
}

std::span<const IniSnapshot::Line> IniSnapshot::Section::lines() const {
  if (!data_ || section_ < 0) return {};
  const Data::Section& s = data_->sections[static_cast<std::size_t>(section_)];
  return {data_->entries.data() + s.first, s.end - s.first};
}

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
