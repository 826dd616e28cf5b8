// Conventions shared by the three graders: where the web application's files lie, the criteria
// file's feedback text file, and feedback fragments.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/ini_file.h"

// Installation folder + "/" + [webserver] path + "/" + webserver + "/" + webroot + "/", read from a
// freshly constructed configuration each call; always ends in "/".
std::string GetWebRootFolder();

// The feedback text file named by [msg] path of `criteria`, below web_root + "score/info/".
std::unique_ptr<IniFile> OpenFeedbackTexts(const IniFile& criteria, const std::string& web_root);
inline std::unique_ptr<IniFile> OpenFeedbackTexts(const IniFile& criteria) {
  return OpenFeedbackTexts(criteria, GetWebRootFolder());
}

// [msg] key of the feedback text file (at most 259 bytes); empty when the file or key is absent.
std::string ReadFeedbackText(const IniFile* feedback_texts, const char* key);

// feedback += subject + explanation + "<br>".
void AppendFragment(std::string& feedback, std::string_view subject, std::string_view explanation = {});
