// The criteria checker behind quizhost-grade check: everything in a criteria file that would make a
// question grade wrong without a word, found before a candidate meets it.
#pragma once

#include <string>
#include <vector>

#include "graders/criteria_keys.h"

struct CheckFinding {
  int line = 0;       // 0: the file as a whole
  std::string code;   // short, stable name of the kind of finding
  std::string text;   // UTF-8 message
};

struct CheckOptions {
  std::string web_root;      // where score/info/ lies, ends in "/"
  std::string working_file;  // the question's working file, to check indices against; may be empty
};

// The kind of a criteria file: from its folder score/<kind>/, else from its sections. False when
// neither tells.
bool CriteriaKindOf(const std::string& path, const std::string& bytes, CriteriaKind* kind);

// Feedback text keys that the checks of a criteria file report with when they fail.
std::vector<std::string> FeedbackKeysUsed(const std::string& bytes, CriteriaKind kind);

// Findings for the criteria file held in `bytes`, in line order.
std::vector<CheckFinding> CheckCriteria(const std::string& bytes, CriteriaKind kind, const CheckOptions& options);
