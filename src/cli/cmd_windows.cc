#include "cli/tool_support.h"

#include "common/automation_error.h"
#include "graders/windows/grade_windows.h"

// grade windows CRITERIA [--webroot DIR] [--json]: grades the live file system, desktop and trash of
// the current user against a file-operation criteria file.
int GradeWindowsCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 1) return ToolFail("usage: grade windows CRITERIA [--webroot DIR] [--json]");
  const std::string& criteria = options.positional[0];
  GradeResult result;
  int status = 0;
  try {
    status = GradeWindowsTask(criteria, result, WebRootForCriteria(options, criteria));
  } catch (const AutomationError& e) {
    return ToolFail(e.what());
  }
  PrintGradeResult(options.json, status, result);
  return 0;
}
