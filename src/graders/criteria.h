// Conventions shared by the three graders: where the web application's files lie, the criteria
// file's feedback text file, feedback fragments, and the grading state of one run.
#pragma once

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_store.h"

// Installation folder + "/" + [webserver] path + "/" + webserver + "/" + webroot + "/", read from a
// freshly constructed configuration each call; always ends in "/".
std::string GetWebRootFolder();

// The web root for the feedback texts of `criteria`: `given` when not empty (with a trailing "/"),
// else <X>/ when the criteria file lies in <X>/score/<type>/, else the installation's web root.
std::string WebRootForCriteria(const std::string& given, const std::string& criteria);

// The feedback text file named by [msg] path of `criteria`, below web_root + "score/info/".
std::unique_ptr<IniFile> OpenFeedbackTexts(const IniFile& criteria, const std::string& web_root);
inline std::unique_ptr<IniFile> OpenFeedbackTexts(const IniFile& criteria) {
  return OpenFeedbackTexts(criteria, GetWebRootFolder());
}

// [msg] key of the feedback text file (at most 259 bytes); empty when the file or key is absent.
std::string ReadFeedbackText(const IniFile* feedback_texts, const char* key);

// feedback += subject + explanation + "<br>".
void AppendFragment(std::string& feedback, std::string_view subject, std::string_view explanation = {});

// The state of one grading run, shared by the Word, Excel and file-operation graders: the criteria
// file and the feedback texts it names, each read once when the run starts into an immutable
// snapshot (no file is read or stat'ed per key, and a change to either file during the run is not
// seen), and the local feedback the run gathers before it is handed to the caller.
struct GradingState {
  IniSnapshot criteria;
  IniSnapshot feedback_texts;  // may be absent: explanations are then empty
  IniSnapshot::Section messages;  // its [msg], found once: a failing check reads one of it
  std::string feedback;

  // [msg] key of the feedback texts (at most 259 bytes); empty when absent.
  std::string_view text(const char* key) {
    // A run that fails many paragraphs or cells asks for the same few keys again and again.
    for (const auto& [name, value] : texts_asked)
      if (name == key) return value;
    std::string_view value = messages.view(key, kIniValueBuffer);
    if (texts_asked.size() < kTextsKept) texts_asked.emplace_back(key, value);
    return value;
  }
  // feedback += subject + text(key) + "<br>".
  void fragment(std::string_view subject, const char* key) { AppendFragment(feedback, subject, text(key)); }

  static constexpr std::size_t kTextsKept = 16;
  std::vector<std::pair<std::string, std::string_view>> texts_asked;  // views into the snapshot
};

// Key names such as "p12", "rc2-3" or "B7_width", formatted into one buffer that is reused from key
// to key, so that a lookup costs no allocation. The view lasts until the next name is formed.
class KeyName {
 public:
  template <typename... Args>
  std::string_view format(const char* pattern, Args... args) {
    for (;;) {
      int n = std::snprintf(buffer_.data(), buffer_.size(), pattern, args...);
      if (n < 0) return {};
      if (static_cast<std::size_t>(n) < buffer_.size()) return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
      buffer_.resize(static_cast<std::size_t>(n) + 1);
    }
  }
  // `prefix` followed by the decimal digits of `n` ("p12"): the names of numbered entries, formed
  // for every paragraph or cell of a large criteria file, without a format string to interpret.
  std::string_view numbered(std::string_view prefix, int n) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    buffer_.assign(prefix);
    buffer_.append(digits, end);
    return buffer_;
  }

 private:
  std::string buffer_ = std::string(64, '\0');
};

// A feedback text with one "%d" (a paragraph's or a row's label) with the number put in directly,
// as failing paragraphs and rows form their labels: the text around the "%d" is kept once. A format
// with any other directive goes through printf.
class NumberedText {
 public:
  explicit NumberedText(std::string format);
  std::string operator()(int number) const;

 private:
  std::string format_;
  std::size_t at_;
  bool plain_ = false;
};

// The number n of a name that KeyName::numbered(prefix, n) forms, for n >= 1: `prefix` in either
// case (names are compared so) and the decimal digits of n as written there; -1 for any other name.
int NumberOfKeyName(std::string_view name, std::string_view prefix);

// Reads the criteria file and the feedback texts named by its [msg] path (below web_root +
// "score/info/") through `reader`, once each.
GradingState LoadGradingState(const std::string& criteria_path, const std::string& web_root,
                              const IniFileReader& reader = ReadIniFileBytes);
