// libFuzzer target: task descriptors, open-file arguments and score forms from arbitrary bytes.
// Input: descriptor, then after the first NUL the form value.
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/http_client.h"
#include "exam/task_runner.h"

namespace {

// Undoes the form encoding; true when `body` is exactly one "name=value" pair of known characters.
bool DecodeSingleField(const std::string& body, std::string* name, std::string* value) {
  // Only the first '=' splits; a second one lands in the value, where '=' is rejected, so success
  // means exactly one pair.
  size_t equals = body.find('=');
  if (equals == std::string::npos) return false;
  auto decode = [](const std::string& text, std::string* out) {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      // Form encoding writes a space as '+'.
      if (c == '+') {
        *out += ' ';
      } else if (c == '%' && i + 2 < text.size() && std::strchr("0123456789ABCDEF", text[i + 1]) &&
                 std::strchr("0123456789ABCDEF", text[i + 2])) {
        *out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips the two hex digits just consumed; only uppercase hex is accepted, so a lowercase
        // escape fails.
        i += 2;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("*-._", c)) {
        *out += c;
      } else {
        // Any other byte, such as a raw '&', '=' or a high byte, fails the whole body.
        return false;
      }
    }
    return true;
  };
  return decode(body.substr(0, equals), name) && decode(body.substr(equals + 1), value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  // With no NUL, substr(0, npos) keeps the whole input as the descriptor and the value is empty.
  std::string descriptor = input.substr(0, nul);
  std::string value = nul == std::string::npos ? "" : input.substr(nul + 1);

  GraderSet graders;
  graders.word = [](const std::string&, const std::string&, const std::string&, GradeResult& result) {
    result.full_mark = result.score = 1;
    result.feedback += "w<br>";
    return 0;
  };
  // The only grader set always reaches its full mark of 1, so any run of it gives score 1 and
  // done.
  TaskOutcome outcome = RunOperationTask("/nonexistent/web/", descriptor, "word", graders);
  // Score 1 and done must go together: either the grader ran, or neither was set.
  if ((outcome.score == 1) != outcome.done) __builtin_trap();
  // Feedback can only be nothing or exactly the grader's.
  if (!outcome.feedback.empty() && outcome.feedback != "w<br>") __builtin_trap();

  // Under a root that does not exist, no argument may yield a path.
  if (!OperationFilePath("/nonexistent/web/", descriptor).empty()) __builtin_trap();

  std::string name, decoded;
  // Encoding any value as a single msg field must round-trip through the strict decoder.
  if (!DecodeSingleField(EncodeFormBody({{"msg", value}}), &name, &decoded) || name != "msg" || decoded != value)
    __builtin_trap();
  return 0;
}
