#include <iostream>

#include "common/text.h"
#include "exam/task_runner.h"
#include "tool_support.h"

// task WEBROOT TYPE DESCRIPTOR [--json]: one operation task as the shell grades it. The descriptor
// and the printed texts are UTF-8 on the command line and GBK inside.
int TaskCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 3 || !options.webroot.empty())
    return ToolFail("usage: quizhost-grade task WEBROOT TYPE DESCRIPTOR [--json]");
  std::string web_root = options.positional[0];
  if (web_root.empty()) return ToolFail("the web root must not be empty");
  if (web_root.back() != '/') web_root += '/';

  // The real graders, watched for an automation error (which the runner logs and absorbs).
  bool automation_error = false;
  GraderSet graders = DefaultGraders();
  GraderSet watched;
  watched.word = [&](auto&&... a) {
    try {
      return graders.word(a...);
    } catch (...) {
      automation_error = true;
      throw;
    }
  };
  watched.excel = [&](auto&&... a) {
    try {
      return graders.excel(a...);
    } catch (...) {
      automation_error = true;
      throw;
    }
  };
  watched.windows = [&](auto&&... a) {
    try {
      return graders.windows(a...);
    } catch (...) {
      automation_error = true;
      throw;
    }
  };

  TaskResult result;
  int score = RunOperationTask(result, web_root, Utf8ToGbk(options.positional[2]), Utf8ToGbk(options.positional[1]),
                               watched);
  std::string rid = GbkToUtf8(result[0]), bid = GbkToUtf8(result[1]), msg = GbkToUtf8(result[3]);
  if (options.json) {
    std::cout << "{\"rid\": " << JsonQuote(rid) << ", \"bid\": " << JsonQuote(bid) << ", \"rs\": "
              << JsonQuote(result[2]) << ", \"msg\": " << JsonQuote(msg) << ", \"score\": " << score << "}\n";
  } else {
    std::cout << "rid: " << rid << "\nbid: " << bid << "\nrs: " << result[2] << "\nmsg: " << msg
              << "\nscore: " << score << "\n";
  }
  return automation_error ? 2 : 0;
}
