#pragma once

#include <string>

#include "graders/criteria.h"

// Grades the word-processor document `document` against `criteria`. Appends to `feedback`, writes
// `score` only with a value of zero or more. Returns 0, -1 (cannot start) or -2 (file missing).
// Feedback texts are read below `web_root` (the installation's web root by default).
int GradeWordDocument(const std::string& document, const std::string& criteria, int& full_mark,
                      int& score, std::string& feedback, const std::string& web_root = GetWebRootFolder());
