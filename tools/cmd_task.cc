#include "tool_support.h"

// Placeholder: the command arrives with its grader.
int TaskCommand(const Args&) { return ToolFail("this command is not available yet"); }
