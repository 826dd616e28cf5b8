#pragma once

#include <string>

#include "graders/criteria.h"
#include "graders/grade_result.h"

// Grades a file-operation question against `criteria` (the checks name their own files): existence,
// moves, shortcuts, deletions into the trash, file attributes and copied contents, in that order.
// Paths from the criteria file are mapped to this system's form before they are tested, and the
// feedback names them that way. Returns 0 after grading, -2 when the criteria file does not exist.
// result.score is left alone when the checks' sum is negative.
int GradeWindowsTask(const std::string& criteria, GradeResult& result, const std::string& web_root = GetWebRootFolder(),
                     const IniFileReader& reader = ReadIniFileBytes);
