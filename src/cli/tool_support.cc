/*
 * Holds the steps that the sub-commands share. ParseToolOptions sorts their arguments into
 * positionals, --webroot, --json and each command's own valued options. WebRootForCriteria then
 * picks the web root from those options and the criteria path. PrintGradeResult writes a grader's
 * outcome as plain text or JSON, and ToolFail reports a failure with exit code 2.
 */
#include "platform/code_page.h"
#include "cli/tool_support.h"

#include <algorithm>
#include <cstdio>

#include "cli/console.h"
#include "common/text.h"
#include "graders/criteria.h"
#include "graders/web_layout.h"

// Options may stand anywhere among positionals, and a repeated option keeps its last value. The
// argument after a valued option is always taken as its value, even when it begins with "-". A
// lone "-" counts as a positional.
bool ParseToolOptions(const Args& args, ToolOptions* out, const std::vector<std::string>& value_options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      out->json = true;
    } else if (a == "--webroot") {
      if (i + 1 >= args.size()) {
        StandardError() << "quizhost-grade: --webroot needs a folder\n";
        return false;
      }
      out->webroot = args[++i];
    } else if (std::find(value_options.begin(), value_options.end(), a) != value_options.end()) {
      if (i + 1 >= args.size()) {
        StandardError() << "quizhost-grade: " << a << " needs a value\n";
        return false;
      }
      out->values[a] = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      StandardError() << "quizhost-grade: unknown option " << a << "\n";
      return false;
    } else {
      out->positional.push_back(a);
    }
  }
  return true;
}

std::string WebRootForCriteria(const ToolOptions& options, const std::string& criteria) {
  return WebRootForCriteria(options.webroot, criteria);
}

void PrintGradeResult(bool json, int status, const GradeResult& result) {
  if (json) {
    StandardOutput() << GradeResultJson(status, result) << "\n";
    return;
  }
  StandardOutput() << "status: " << status << "\nfull mark: " << result.full_mark << "\nscore: " << result.score
                   << "\ndone: " << (result.done ? "yes" : "no") << "\nfeedback: " << GbkToUtf8(result.feedback) << "\n";
}

int ToolFail(const std::string& message) {
  StandardError() << "quizhost-grade: " << message << "\n";
  return 2;
}
