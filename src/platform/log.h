// The programs' log: one line per event on standard error. Texts are GBK inside the system and are
// converted to UTF-8 here.
#pragma once

#include <string_view>

void LogLine(std::string_view gbk_text);
