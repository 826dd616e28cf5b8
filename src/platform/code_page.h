// The one place that converts the system's text, GBK (code page 936), to and from UTF-8 and UTF-16.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to GBK. Characters GBK cannot hold, and malformed UTF-8, become "?".
std::string Utf8ToGbk(std::string_view utf8);
// Utf8ToGbk as an object, for a caller that converts many strings, such as a document model
// reporting each paragraph. One object serves one thread at a time.
class GbkEncoder {
 public:
  std::string operator()(std::string_view utf8);
};
// GBK to UTF-8. Bytes that are not valid GBK become "?".
std::string GbkToUtf8(std::string_view gbk);
// UTF-16 (host order) to GBK, with "?" for what GBK cannot hold.
std::string Utf16ToGbk(std::u16string_view utf16);
// UTF-16 (host order) to UTF-8; unpaired surrogates become "?".
std::string Utf16ToUtf8(std::u16string_view utf16);
