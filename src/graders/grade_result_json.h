// A grading result as one JSON object, as the tool prints it and batch workers answer with.
#pragma once

#include <string>

#include "graders/grade_result.h"

// {"status": S, "full_mark": F, "score": N, "done": B, "feedback": "..."} without a line end; the
// feedback converted from GBK to UTF-8.
std::string GradeResultJson(int status, const GradeResult& result);

// JSON string literal of a UTF-8 text.
std::string JsonQuote(const std::string& utf8);
