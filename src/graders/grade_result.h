// The record an operation task produces: 0 rid, 1 bid, 2 rs ("1" done completely, else "2"),
// 3 msg (the grader's feedback).
#pragma once

#include <map>
#include <string>

using TaskResult = std::map<int, std::string>;

// Status values of the graders.
inline constexpr int kGradeDone = 0;
inline constexpr int kGradeCannotStart = -1;
inline constexpr int kGradeFileMissing = -2;
