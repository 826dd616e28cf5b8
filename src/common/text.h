// Text inside the system is 8-bit GBK (code page 936). This is the one place that converts it to and
// from UTF-8, and the home of the few byte-level helpers that must not split a double-byte character:
// in GBK a lead byte 0x81..0xFE always takes the next byte with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `s` is plain ASCII, which is the same bytes in UTF-8, GBK and CP936.
bool IsAscii(std::string_view s);
// UTF-8 to GBK. Characters GBK cannot hold, and malformed UTF-8, become "?".
std::string Utf8ToGbk(std::string_view utf8);
// Utf8ToGbk for a caller that converts many strings, such as a document model reporting each
// paragraph: the converter is set up once, not per string (setting it up costs more than converting
// a paragraph). One object serves one thread at a time.
class GbkEncoder {
 public:
  GbkEncoder();
  ~GbkEncoder();
  GbkEncoder(const GbkEncoder&) = delete;
  GbkEncoder& operator=(const GbkEncoder&) = delete;
  std::string operator()(std::string_view utf8);

 private:
  void* converter_;  // iconv_t, opened on first use
};
// GBK to UTF-8. Bytes that are not valid GBK become "?".
std::string GbkToUtf8(std::string_view gbk);
// UTF-16 (host order) to GBK, with "?" for what GBK cannot hold.
std::string Utf16ToGbk(std::u16string_view utf16);
// UTF-16 (host order) to UTF-8; unpaired surrogates become "?".
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length in bytes of the character that starts at s[i]: 2 for a GBK lead byte followed by another
// byte, else 1.
inline std::size_t GbkCharSize(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
}

// Whether `s` begins with `prefix` and the prefix ends on a character boundary of `s`.
bool GbkStartsWith(std::string_view s, std::string_view prefix);
// Position of the first occurrence of `token` in `s` at or after `from` that starts on a character
// boundary, or npos. An empty token is found at `from`.
std::size_t GbkFind(std::string_view s, std::string_view token, std::size_t from = 0);
// Whether `s` holds `token` at a character boundary.
inline bool GbkContains(std::string_view s, std::string_view token) {
  return GbkFind(s, token) != std::string_view::npos;
}
// Cuts `s` to at most `max_bytes` bytes without splitting a double-byte character.
std::string_view GbkTruncate(std::string_view s, std::size_t max_bytes);

// Removes blanks, tabs, CR, LF, VT and FF at both ends.
std::string_view TrimBlanks(std::string_view s);

// Lower-cases ASCII letters only (GBK trail bytes are never touched because they are >= 0x40 and
// only follow lead bytes, which this skips with their trail).
std::string GbkToLowerAscii(std::string_view s);
// ASCII case-insensitive comparison that respects GBK characters.
bool GbkEqualsNoCase(std::string_view a, std::string_view b);

// printf into a std::string.
std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
