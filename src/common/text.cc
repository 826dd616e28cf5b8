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

std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t* character) {
  auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  const char32_t lead = at(0);
  std::size_t size;
  char32_t least;
  if (lead < 0x80) {
    *character = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < size) return 0;
  char32_t c = lead & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
    c = c << 6 | (at(k) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *character = c;
  return size;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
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
