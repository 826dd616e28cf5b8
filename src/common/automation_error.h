// The one exception type of the system: an error raised while reading a document through the
// word-processor or spreadsheet model (damaged file, an item that does not exist). Graders let it
// pass; the task runner catches it, reports the task not done and logs the message.
#pragma once

#include <stdexcept>
#include <string>

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error for a document with more of some element (paragraphs, styles, cells, ...) than the
// model's budget allows: the same wording whichever model and element.
[[noreturn]] inline void ThrowTooComplex(const char* what, unsigned long long budget) {
  throw AutomationError("the document is too complex: more than " + std::to_string(budget) + " " + what);
}
