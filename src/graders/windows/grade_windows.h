#pragma once

#include <string>

#include "graders/criteria.h"

// Grades a file-operation question against `criteria` (the checks name their own files): existence,
// moves, shortcuts, deletions into the trash, file attributes and copied contents, in that order.
// Paths from the criteria file are mapped to this system's form before they are tested, and the
// feedback names them that way. Returns 0 after grading, -2 when the criteria file does not exist.
// `score` is left alone when the checks' sum is negative.
int GradeWindowsTask(const std::string& criteria, int& full_mark, int& score, std::string& feedback,
                     const std::string& web_root = GetWebRootFolder());
