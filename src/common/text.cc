#include "common/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

bool IsAscii(std::string_view s) {
  // Eight bytes at a time: every text a grading compares or converts is asked this first.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    high |= word;
  }
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

bool GbkStartsWith(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size() || s.compare(0, prefix.size(), prefix) != 0) return false;
  // The prefix must end where a character of s ends.
  size_t i = 0;
  while (i < prefix.size()) i += GbkCharSize(s, i);
  return i == prefix.size();
}

size_t GbkFind(std::string_view s, std::string_view token, size_t from) {
  size_t i = 0;
  while (i < from && i < s.size()) i += GbkCharSize(s, i);
  if (token.empty()) return i <= s.size() ? i : std::string_view::npos;
  for (; i + token.size() <= s.size(); i += GbkCharSize(s, i)) {
    if (std::memcmp(s.data() + i, token.data(), token.size()) == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view GbkTruncate(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = GbkCharSize(s, i);
    if (i + n > max_bytes) break;
    i += n;
  }
  return s.substr(0, i);
}

std::string_view TrimBlanks(std::string_view s) {
  // Space, tab, line feed, vertical tab, form feed and carriage return (9 to 13), tested directly:
  // every line of a criteria file is trimmed, and a search of the set for each byte cost more.
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string GbkToLowerAscii(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    size_t n = GbkCharSize(out, i);
    if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += n;
  }
  return out;
}

// In step over a's characters: where a has a double-byte character, b must hold the same bytes,
// and so the same character; elsewhere the bytes compare with ASCII letters folded. No copies: the
// criteria snapshot compares every name it looks up this way.
bool GbkEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case: a name written as it is looked up
  for (std::size_t i = 0; i < a.size();) {
    std::size_t n = GbkCharSize(a, i);
    if (n == 1) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    } else if (a.compare(i, n, b, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

std::string StrPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size();) {
    size_t n = GbkCharSize(out, i);
    if (n == 1 && out[i] == '\\') out[i] = '/';
    i += n;
  }
  return out;
}
