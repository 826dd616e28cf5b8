// Shared pieces of the quizhost-grade sub-commands: option parsing, the web root rule, output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graders/grade_result.h"
#include "graders/grade_result_json.h"
#include "cli/tool_commands.h"

struct ToolOptions {
  std::vector<std::string> positional;
  std::string webroot;  // --webroot DIR
  bool json = false;    // --json
  std::map<std::string, std::string> values;  // the command's own options with a value, e.g. --name
};

// Parses args; false (after a message on standard error) for an unknown option. `value_options`
// names the options with a value that the command takes besides --webroot.
bool ParseToolOptions(const Args& args, ToolOptions* out, const std::vector<std::string>& value_options = {});

// The web root for feedback texts: --webroot when given (with a trailing "/"), else <X>/ when the
// criteria file lies in <X>/score/<type>/, else the installation's web root.
std::string WebRootForCriteria(const ToolOptions& options, const std::string& criteria);

// Prints a grader's status and result, the feedback converted from GBK to UTF-8; as one JSON object
// with the keys status, full_mark, score, done, feedback when `json`.
void PrintGradeResult(bool json, int status, const GradeResult& result);

// Message on standard error and exit code 2.
int ToolFail(const std::string& message);
