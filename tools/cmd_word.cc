#include "tool_support.h"

// Placeholder: the command arrives with its grader.
int GradeWordCommand(const Args&) { return ToolFail("this command is not available yet"); }
int InspectWordCommand(const Args&) { return ToolFail("this command is not available yet"); }
