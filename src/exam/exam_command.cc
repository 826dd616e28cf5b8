/*
 * Runs one grading pass over the word, excel and windows kinds in that order. For each kind it
 * GETs a task descriptor from the configured interface, grades it with RunOperationTask and POSTs
 * the outcome as a score form. The short overload uses DefaultGraders; the long one takes any
 * GraderSet.
 */
#include "exam/exam_command.h"

#include "platform/ini_store.h"
#include "common/text.h"
#include "graders/criteria.h"
#include "platform/http_client.h"

void ExamCommand(const std::string& command, const IniFile& config, int port) {
  ExamCommand(command, config, port, DefaultGraders());
}

void ExamCommand(const std::string& command, const IniFile& config, int port, const GraderSet& graders) {
  std::string host = config.readText("server", "interface_url");
  std::string list_path = config.readText("server", "interface_type");
  std::string score_path = config.readText("server", "interface_score");
  HttpLimits limits = HttpLimitsFromConfig(config);
  std::string web_root = GetWebRootFolder();

  std::string name(TrimBlanks(command));
  // A command that is empty or all blanks becomes "exam".
  if (name.empty()) name = "exam";

  for (const char* kind : {"word", "excel", "windows"}) {
    // The path is plain concatenation, so interface_type needs its trailing "/": "index.php/task/"
    // and "unit7" give "index.php/task/unit7/type/word".
    std::string descriptor = HttpGet(host, port, list_path + name + "/type/" + kind, limits);
    TaskOutcome outcome = RunOperationTask(web_root, descriptor, kind, graders);
    FormFields form;
    form["bid"] = outcome.bid;
    form["msg"] = outcome.feedback;
    form["rid"] = outcome.rid;
    // rs is "1" only when the outcome counts as done, otherwise "2".
    form["rs"] = outcome.done ? "1" : "2";
    form["score"] = StrPrintf("%d", outcome.score);
    form["type"] = kind;
    HttpPostForm(host, port, score_path, form, limits);
  }
}
