/*
 * Collects the numbers N of "<prefix>N" keys that appear in the INI file at `path`, for the
 * sections named in `keys`. The file is read as a regular file up to a size cap and walked line by
 * line. Each "[section]" line sets the current section. Each "key=value" line is tested against
 * every IndexedKey whose section matches without regard to case.
 */
#include "graders/windows/indexed_checks.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "platform/regular_file.h"

namespace {

// 16 MiB.
constexpr size_t kMaxScannedBytes = 16u << 20;

std::string_view Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// N of a key name "<prefix>N" (prefix without regard to case); 0 when the name has another form.
int IndexOfKey(std::string_view key, std::string_view prefix) {
  // The suffix must be all digits, so "Item_12" with prefix "item_" gives 12, "item_007" gives 7,
  // and "item_" or "item_1x" give 0.
  if (key.size() <= prefix.size() || !GbkEqualsNoCase(key.substr(0, prefix.size()), prefix)) return 0;
  int64_t n = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    // Checked after every digit, so a suffix too long for int gives 0 rather than overflowing.
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

}  // namespace

std::set<int> PresentKeyIndices(const std::string& path, const std::vector<IndexedKey>& keys) {
  std::set<int> indices;
  // The INI reader looks at no more than this much of a file either.
  std::string data;
  // A file that cannot be read yields no indices, so every index is graded as absent.
  if (!ReadRegularFile(path, kMaxScannedBytes, &data)) return indices;
  std::string section_text;
  for (size_t pos = 0; pos < data.size();) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string_view text = Trim(std::string_view(data).substr(pos, end - pos));
    // On the last line without a newline, end equals the size, so pos passes it and the loop ends.
    pos = end + 1;
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      // A header with no closing ']' takes the rest of the line as its name.
      section_text = std::string(Trim(text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1)));
      continue;
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(text.substr(0, eq));
    for (const IndexedKey& k : keys) {
      if (!GbkEqualsNoCase(section_text, k.section)) continue;
      // A result of 0 (a malformed suffix or "item_0") is skipped, so 0 is never inserted.
      if (int n = IndexOfKey(key, k.prefix)) indices.insert(n);
    }
  }
  return indices;
}
