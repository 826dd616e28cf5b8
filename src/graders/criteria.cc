/*
 * Finds the web root and the feedback text file that a criteria file names, and loads both once
 * into the state of a grading run. WebRootForCriteria prefers the given root, then one derived
 * from where the criteria file lies, then the configured installation root. LoadGradingState reads
 * the criteria snapshot first because its [msg] path names the feedback text file it reads second.
 */
#include "graders/criteria.h"

#include "common/plain_decimal.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "graders/web_layout.h"

std::string GetWebRootFolder() {
  IniFile config;
  // A missing key (or file) contributes an empty text; the separators stay.
  std::string path = ToSlashes(config.readText("webserver", "path"));
  std::string server = ToSlashes(config.readText("webserver", "webserver"));
  std::string root = ToSlashes(config.readText("webserver", "webroot"));
  return InstallDir() + "/" + path + "/" + server + "/" + root + "/";
}

std::string WebRootForCriteria(const std::string& given, const std::string& criteria) {
  // Only a missing trailing "/" is added: "C:/web" becomes "C:/web/".
  if (!given.empty()) return given.back() == '/' ? given : given + "/";
  std::string root = WebRootOfCriteriaFile(criteria);
  return root.empty() ? GetWebRootFolder() : root;
}

std::unique_ptr<IniFile> OpenFeedbackTexts(const IniFile& criteria, const std::string& web_root) {
  return std::make_unique<IniFile>(FeedbackTextsPath(web_root, ToSlashes(criteria.readText("msg", "path"))));
}

GradingState LoadGradingState(const std::string& criteria_path, const std::string& web_root,
                              const IniFileReader& reader) {
  GradingState state;
  state.criteria = IniSnapshot::Read(criteria_path, reader);
  std::string texts = FeedbackTextsPath(web_root, ToSlashes(state.criteria.readText("msg", "path")));
  state.feedback_texts = IniSnapshot::Read(texts, reader);
  state.messages = state.feedback_texts.section("msg");
  return state;
}

std::string ReadFeedbackText(const IniFile* feedback_texts, const char* key) {
  if (feedback_texts == nullptr) return "";
  return feedback_texts->readText("msg", key);
}

void AppendFragment(std::string& feedback, std::string_view subject, std::string_view explanation) {
  feedback.append(subject);
  feedback.append(explanation);
  feedback += "<br>";
}

int NumberOfKeyName(std::string_view name, std::string_view prefix) {
  // The tail after the prefix must be 1 to 9 characters, so every accepted number fits an int.
  if (name.size() <= prefix.size() || name.size() - prefix.size() > 9) return -1;  // up to 999,999,999
  if (!GbkEqualsNoCase(name.substr(0, prefix.size()), prefix)) return -1;
  std::optional<int> n = ParsePlainInt(name.substr(prefix.size()));  // as numbered() writes it
  return n && *n >= 1 ? *n : -1;
}

NumberedText::NumberedText(std::string format) : format_(std::move(format)), at_(format_.find('%')) {
  // The direct path needs exactly one "%" in the whole text, followed by "d": "Row %d" takes it,
  // while "%5d" or "%d of %d" go through printf.
  plain_ = at_ != std::string::npos && format_.compare(at_, 2, "%d") == 0 && format_.find('%', at_ + 2) == std::string::npos;
}

std::string NumberedText::operator()(int number) const {
  if (!plain_) return StrPrintf(format_.c_str(), number);
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string out;
  out.reserve(format_.size() + 10);
  // With "Row %d" and 7, the output is "Row ", then "7", then the text after the two-character
  // directive, giving "Row 7".
  out.append(format_, 0, at_).append(digits, end).append(format_, at_ + 2, std::string::npos);
  return out;
}
