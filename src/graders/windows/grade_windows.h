#pragma once

#include <string>

#include "exam/criteria.h"

// Grades a file-operation question against `criteria` (the checks name their own files). Returns 0
// after grading, -2 when the criteria file does not exist.
int GradeWindowsTask(const std::string& criteria, int& full_mark, int& score, std::string& feedback,
                     const std::string& web_root = GetWebRootFolder());
