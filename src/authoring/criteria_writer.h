// The criteria writer behind quizhost-grade criteria: compares a question's untouched working file
// with the author's model answer through the graders' own document models and writes the criteria
// for every graded property that differs, with the points spread over the full mark.
#pragma once

#include <string>
#include <vector>

#include "graders/criteria_keys.h"

struct WrittenCriteria {
  std::string criteria;   // GBK INI text
  std::string feedback;   // GBK INI text of the feedback file
  int model_score = 0;    // the model answer graded against `criteria`
  int original_score = 0; // the untouched original graded against it
  int full_mark = 0;
  int checks = 0;                  // checks that carry points
  std::vector<std::string> notes;  // UTF-8: what was left out, and why
};

// Throws AutomationError when a file cannot be read; returns false with `error` (UTF-8) when nothing
// graded differs or the full mark cannot hold the checks. `feedback_name` is the [msg] path written.
bool WriteCriteria(CriteriaKind kind, const std::string& original, const std::string& model, int full_mark,
                   const std::string& feedback_name, const std::string& header, WrittenCriteria* out,
                   std::string* error);
