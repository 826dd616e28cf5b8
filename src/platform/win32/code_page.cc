// Code-page conversion of the Windows edition: GBK is Windows' code page 936, converted by
// MultiByteToWideChar and WideCharToMultiByte; UTF-8 goes through UTF-16 the same way.
#include <windows.h>

#include "common/text.h"
#include "platform/code_page.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr UINT kGbkCodePage = 936;

// UTF-8 to UTF-16. A malformed sequence becomes one "?"; so does a character beyond the basic plane
// when `bmp_only` (GBK holds none of them).
std::wstring DecodeUtf8(std::string_view s, bool bmp_only) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    // The length the lead byte announces; a byte that leads nothing is one bad character.
    size_t n = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t code = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : c & 0x1F;
    size_t k = 1;
    for (; k < n && i + k < s.size(); ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) break;
      code = code << 6 | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are malformed too.
    bool valid = n > 1 && k == n && !(n == 2 && code < 0x80) && !(n == 3 && code < 0x800) &&
                 !(n == 4 && (code < 0x10000 || code > 0x10FFFF)) && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out += L'?';
      i += k;  // the bytes that belonged to the broken sequence
      continue;
    }
    if (code >= 0x10000) {
      if (bmp_only) {
        out += L'?';
      } else {
        code -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (code >> 10));
        out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
      }
    } else {
      out += static_cast<wchar_t>(code);
    }
    i += n;
  }
  return out;
}

// Unpaired surrogates become "?"; with `bmp_only` paired ones too (one "?" for the pair).
std::wstring WithoutBadSurrogates(std::wstring_view in, bool bmp_only) {
  std::wstring out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    wchar_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      if (bmp_only) {
        out += L'?';
      } else {
        out += c;
        out += in[i + 1];
      }
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += L'?';
    } else {
      out += c;
    }
  }
  return out;
}

std::string FromWide(UINT code_page, std::wstring_view wide) {
  if (wide.empty()) return {};
  DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
  int n = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, fallback,
                              nullptr);
  if (n <= 0) return std::string(wide.size(), '?');
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, fallback, nullptr);
  return out;
}

// One GBK character (1 or 2 bytes) to UTF-16, or "?" when it is not one.
wchar_t GbkCharToWide(const char* p, int size) {
  wchar_t out[2];
  int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, p, size, out, 2);
  return n == 1 ? out[0] : L'?';
}

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
  if (gbk.empty()) return {};
  int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  if (n > 0) {
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
    return out;
  }
  // Some bytes are not GBK: character by character, a lead byte with a plausible trail counting as
  // one (unmapped) character, anything else as one byte.
  std::wstring out;
  for (size_t i = 0; i < gbk.size();) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    int size = 1;
    if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) {
      unsigned char t = static_cast<unsigned char>(gbk[i + 1]);
      if (t >= 0x40 && t != 0x7F && t != 0xFF) size = 2;
    }
    out += GbkCharToWide(gbk.data() + i, size);
    i += static_cast<size_t>(size);
  }
  return out;
}

std::string WideToGbk(std::wstring_view wide) { return FromWide(kGbkCodePage, WithoutBadSurrogates(wide, true)); }

std::wstring WidePath(std::string_view path) {
  std::wstring wide = GbkToWide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

std::string Utf8ToGbk(std::string_view utf8) { return GbkEncoder()(utf8); }

std::string GbkEncoder::operator()(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return FromWide(kGbkCodePage, DecodeUtf8(utf8, true));
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return FromWide(CP_UTF8, GbkToWide(gbk));
}

std::string Utf16ToGbk(std::u16string_view utf16) {
  return WideToGbk(std::wstring_view(reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size()));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::wstring_view wide(reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size());
  return FromWide(CP_UTF8, WithoutBadSurrogates(wide, false));
}
