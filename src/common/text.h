// Text inside the system is 8-bit GBK (code page 936). These are the byte-level helpers that must not
// split a double-byte character: in GBK a lead byte 0x81..0xFE always takes the next byte with it.
// Conversion to and from UTF-8 is the platform's (platform/code_page.h); UTF-8 sequences themselves
// are read and written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whether `s` is plain ASCII, which is the same bytes in UTF-8, GBK and CP936.
bool IsAscii(std::string_view s);
// Length in bytes of the character that starts at s[i]: 2 for a GBK lead byte followed by another
// byte, else 1.
inline std::size_t GbkCharSize(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
}

// The character of the well-formed UTF-8 sequence at s[i] (shortest form, no surrogate, at most
// U+10FFFF) and its size in bytes, 1 for ASCII; 0 for a malformed or cut-off one.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t* character);
// Appends the UTF-8 of `c`, a character up to U+10FFFF.
void AppendUtf8(char32_t c, std::string* out);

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

// The eight bytes of `word` with their ASCII capitals made small, all at once; bytes of 0x80 and
// above stay as they are. Per byte, bit 7 of the first sum is set from 'A' up, of the second from
// past 'Z' (bit 7 is cleared first, so that no sum carries into the next byte).
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t seven = word & ~kHigh;
  std::uint64_t capitals = (seven + 0x3F3F3F3F3F3F3F3Full) & ~(seven + 0x2525252525252525ull) & ~word & kHigh;
  return word | capitals >> 2;  // 0x20, the case bit
}

// Lower-cases ASCII letters only (GBK trail bytes are never touched because they are >= 0x40 and
// only follow lead bytes, which this skips with their trail).
std::string GbkToLowerAscii(std::string_view s);
// A path's separators only: "\" to "/", multi-byte aware (a trail byte 0x5C stays).
std::string ToSlashes(std::string_view path);

// ASCII case-insensitive comparison that respects GBK characters.
bool GbkEqualsNoCase(std::string_view a, std::string_view b);

// printf into a std::string.
std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
