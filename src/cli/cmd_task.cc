#include "cli/console.h"
#include "common/text.h"
#include "exam/task_runner.h"
#include "platform/code_page.h"
#include "cli/tool_support.h"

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

  TaskOutcome outcome =
      RunOperationTask(web_root, Utf8ToGbk(options.positional[2]), Utf8ToGbk(options.positional[1]));
  std::string rid = GbkToUtf8(outcome.rid), bid = GbkToUtf8(outcome.bid), msg = GbkToUtf8(outcome.feedback);
  const char* rs = outcome.done ? "1" : "2";
  if (options.json) {
    StandardOutput() << "{\"rid\": " << JsonQuote(rid) << ", \"bid\": " << JsonQuote(bid) << ", \"rs\": "
                     << JsonQuote(rs) << ", \"msg\": " << JsonQuote(msg) << ", \"score\": " << outcome.score << "}\n";
  } else {
    StandardOutput() << "rid: " << rid << "\nbid: " << bid << "\nrs: " << rs << "\nmsg: " << msg
                     << "\nscore: " << outcome.score << "\n";
  }
  return outcome.automation_error ? 2 : 0;
}
