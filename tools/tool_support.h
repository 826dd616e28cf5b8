// Shared pieces of the quizhost-grade sub-commands: option parsing, the web root rule, output.
#pragma once

#include <string>
#include <vector>

#include "tool_commands.h"

struct ToolOptions {
  std::vector<std::string> positional;
  std::string webroot;  // --webroot DIR
  bool json = false;    // --json
};

// Parses args; false (after a message on standard error) for an unknown option.
bool ParseToolOptions(const Args& args, ToolOptions* out);

// The web root for feedback texts: --webroot when given (with a trailing "/"), else <X>/ when the
// criteria file lies in <X>/score/<type>/, else the installation's web root.
std::string WebRootForCriteria(const ToolOptions& options, const std::string& criteria);

// A grading result as the one JSON object (without line end) that PrintGradeResult prints.
std::string GradeResultJson(int status, int full_mark, int score, const std::string& feedback_gbk);

// Prints a grading result, the feedback converted from GBK to UTF-8; as one JSON object with the
// keys status, full_mark, score, done, feedback when `json`.
void PrintGradeResult(bool json, int status, int full_mark, int score, const std::string& feedback_gbk);

// JSON string literal of a UTF-8 text.
std::string JsonQuote(const std::string& utf8);

// Message on standard error and exit code 2.
int ToolFail(const std::string& message);
