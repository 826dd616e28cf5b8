#include "tool_support.h"

// Placeholder: the command arrives with its grader.
int GradeExcelCommand(const Args&) { return ToolFail("this command is not available yet"); }
int InspectExcelCommand(const Args&) { return ToolFail("this command is not available yet"); }
