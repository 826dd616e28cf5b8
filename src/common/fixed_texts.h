// The system's fixed texts (message boxes, feedback texts, log lines) live in fixed_texts.inc as
// UTF-8 and are converted to GBK when the program is built.
#pragma once

#include <string>

enum class TextId {
#define FIXED_TEXT(id, utf8) id,
#include "common/fixed_texts.inc"
#undef FIXED_TEXT
  kCount
};

// The text in GBK.
const std::string& FixedText(TextId id);
// The text as written in the table (UTF-8), for the window toolkit and logs.
const char* FixedTextUtf8(TextId id);
