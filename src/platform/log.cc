/*
 * Prefixes each GBK text with "quizhost: ", converts it to UTF-8, and writes it as one line to
 * standard error.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

#include "common/text.h"
#include "platform/code_page.h"

void LogLine(std::string_view gbk_text) {
  std::string line = "quizhost: " + GbkToUtf8(gbk_text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}
