#pragma once

#include <string>

#include "graders/criteria.h"
#include "graders/grade_result.h"

// Grades the word-processor document `document` against `criteria`. Appends to result.feedback;
// writes result.full_mark, result.score and result.done only after grading. Returns 0, -1 (cannot
// start) or -2 (file missing). Feedback texts are read below `web_root` (the installation's web root
// by default). The criteria and feedback text files are read once each, through `reader`.
int GradeWordDocument(const std::string& document, const std::string& criteria, GradeResult& result,
                      const std::string& web_root = GetWebRootFolder(),
                      const IniFileReader& reader = ReadIniFileBytes);
