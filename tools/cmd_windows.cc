#include "tool_support.h"

// Placeholder: the command arrives with its grader.
int GradeWindowsCommand(const Args&) { return ToolFail("this command is not available yet"); }
