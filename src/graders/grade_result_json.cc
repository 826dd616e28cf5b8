/*
 * Serializes a grading result as one JSON object: JsonQuote escapes quotes, backslashes and
 * control bytes of UTF-8 text, and GradeResultJson converts the GBK feedback to UTF-8 before
 * quoting it.
 */
#include "graders/grade_result_json.h"

#include <cstdio>

#include "platform/code_page.h"

std::string JsonQuote(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string GradeResultJson(int status, const GradeResult& result) {
  return "{\"status\": " + std::to_string(status) + ", \"full_mark\": " + std::to_string(result.full_mark) +
         ", \"score\": " + std::to_string(result.score) + ", \"done\": " + (result.done ? "true" : "false") +
         ", \"feedback\": " + JsonQuote(GbkToUtf8(result.feedback)) + "}";
}
