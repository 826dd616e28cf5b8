#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "common/text.h"

namespace {

// kGbkOfCharacter, kCharacterOfGbkByte, kCharacterOfGbkPair: what the C library's converter makes of
// each character alone, taken when the program is built (cmake/code_page_tables.py). GBK keeps no
// state from one character to the next, so a text converts character by character as it does
// whole; and the converter loads its GBK module on first use, which nearly every grading process
// would pay (about 0.15 ms).
#include "code_page_tables.inc"

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts with `cd`, replacing each input unit that cannot be converted (or is malformed) by "?"
// in the output. `bad_unit` is how many input bytes to skip after a failure when the input
// character's size cannot be told (1 for byte encodings, 2 for UTF-16). `cd` is left in its
// initial state.
std::string ConvertWith(iconv_t cd, const char* data, size_t size, size_t (*bad_unit)(const char* p, size_t left)) {
  std::string out;
  if (cd == kNoConverter) return out;
  out.reserve(size + size / 2 + 4);
  char buffer[4096];
  char* in = const_cast<char*>(data);
  size_t in_left = size;
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    size_t rc = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, o - buffer);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: one character cannot be converted or is cut off.
    size_t skip = bad_unit(in, in_left);
    in += skip;
    in_left -= skip;
    out += '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return out;
}

std::string Convert(const char* to, const char* from, const char* data, size_t size,
                    size_t (*bad_unit)(const char* p, size_t left)) {
  iconv_t cd = iconv_open(to, from);
  std::string out = ConvertWith(cd, data, size, bad_unit);
  if (cd != kNoConverter) iconv_close(cd);
  return out;
}

// Size of the UTF-8 sequence at p (1 for a stray byte), so one "?" replaces one character.
// A sequence cut off by the end of the text is one character too; a byte that is no continuation
// ends it wherever it comes, so that what follows a stray lead byte is kept.
size_t Utf8Unit(const char* p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  size_t n = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  for (size_t i = 1; i < n; ++i) {
    if (i == left) return left;
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

size_t GbkUnit(const char* p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  if (c >= 0x81 && c <= 0xFE && left >= 2) {
    unsigned char t = static_cast<unsigned char>(p[1]);
    // A lead byte with a plausible trail is one (unmapped) character; otherwise drop the lead alone.
    if (t >= 0x40 && t != 0x7F && t != 0xFF) return 2;
  }
  return 1;
}

// A surrogate pair is one character.
size_t Utf16Unit(const char* p, size_t left) {
  if (left < 2) return left;
  unsigned unit = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8;
  return unit >= 0xD800 && unit <= 0xDBFF && left >= 4 ? 4 : 2;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return GbkEncoder()(utf8); }

std::string GbkEncoder::operator()(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t left = utf8.size() - i;
    const char* p = utf8.data() + i;
    if (static_cast<unsigned char>(*p) < 0x80) {
      out += *p;
      ++i;
      continue;
    }
    char32_t character = 0;
    std::size_t size = DecodeUtf8(utf8, i, &character);
    if (size > 0 && character >> 7 == 0xE0000 >> 7) {  // a language tag: the converter drops it
      i += size;
      continue;
    }
    std::uint16_t gbk = size > 0 && character <= 0xFFFF ? kGbkOfCharacter[character] : 0;
    if (gbk == 0) {  // malformed, or not in GBK: the converter stops there, and "?" stands for it
      out += '?';
      i += Utf8Unit(p, left);
      continue;
    }
    if (gbk > 0xFF) out += static_cast<char>(gbk >> 8);
    out += static_cast<char>(gbk & 0xFF);
    i += size;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  for (std::size_t i = 0; i < gbk.size();) {
    std::size_t ascii = i;
    while (ascii < gbk.size() && static_cast<unsigned char>(gbk[ascii]) < 0x80) ++ascii;
    out.append(gbk, i, ascii - i);
    if ((i = ascii) == gbk.size()) break;
    const std::size_t unit = GbkUnit(gbk.data() + i, gbk.size() - i);
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(gbk[i + k])); };
    // CP936: GBK with the euro sign at 0x80, as Windows has it.
    const std::uint16_t character =
        unit == 2 ? kCharacterOfGbkPair[(byte(0) - 0x81) * 191 + (byte(1) - 0x40)] : kCharacterOfGbkByte[byte(0) - 0x80];
    if (character == 0) {
      out += '?';
    } else {
      AppendUtf8(character, &out);
    }
    i += unit;
  }
  return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
  return Convert("GBK", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 Utf16Unit);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 Utf16Unit);
}
