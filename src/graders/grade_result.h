// What a grader hands back. The status integers are returned by the grader entry points; the values
// travel in GradeResult, which the grader updates in place: feedback is appended, full_mark and
// score are written only where the grader's rules say so (a missing file leaves both as they were),
// and done is set with them (full_mark not zero and reached).
#pragma once

#include <string>

struct GradeResult {
  int full_mark = 0;
  int score = 0;
  bool done = false;
  std::string feedback;  // GBK, HTML fragments ending in "<br>"
};

// done as every caller reads it: a non-zero full mark reached exactly.
inline bool IsDone(int full_mark, int score) { return full_mark != 0 && score == full_mark; }

// Status values of the graders.
inline constexpr int kGradeDone = 0;
inline constexpr int kGradeCannotStart = -1;
inline constexpr int kGradeFileMissing = -2;
