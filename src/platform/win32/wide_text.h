// Text at the boundary of Windows: the system's text is GBK (code page 936), the wide ("W")
// functions of Windows take UTF-16. Every name that crosses that boundary goes through here.
#pragma once

#include <string>
#include <string_view>

// GBK to UTF-16. A byte sequence that is not GBK becomes "?" (one per character).
std::wstring GbkToWide(std::string_view gbk);
// UTF-16 to GBK. A character GBK cannot hold, and an unpaired surrogate, becomes "?".
std::string WideToGbk(std::wstring_view wide);
// A path in the system's text as Windows takes it: UTF-16 with "\" separators.
std::wstring WidePath(std::string_view path);
