// The grading command the exam pages invoke: for word, excel and windows in turn, fetch the task
// descriptor, grade it and post the score form.
#pragma once

#include <string>

#include "exam/task_runner.h"

class IniFile;

// One grading pass for `command` (blanks trimmed; "exam" when empty). Reads [server] interface_url,
// interface_type and interface_score from `config` and talks to interface_url:port. Makes exactly
// three GET and three POST requests, GET then POST per kind; failures are not reported.
void ExamCommand(const std::string& command, const IniFile& config, int port);
void ExamCommand(const std::string& command, const IniFile& config, int port, const GraderSet& graders);
