// quizhost-grade: grade one file against a criteria file, show what the document models read from a
// file, run an operation task, check a criteria file or write one from a model answer, with exactly
// the graders the shell uses.
#include <cstring>
#include <string>

#include "cli/console.h"
#include "cli/tool_commands.h"
#include "platform/process.h"

namespace {

// Printed to standard output for -h or --help, and to standard error for any command line that no
// branch below accepts.
const char kUsage[] =
    "usage:\n"
    "  quizhost-grade grade word CANDIDATE CRITERIA [--webroot DIR] [--json]\n"
    "  quizhost-grade grade excel CANDIDATE CRITERIA [--webroot DIR] [--json]\n"
    "  quizhost-grade grade windows CRITERIA [--webroot DIR] [--json]\n"
    "  quizhost-grade inspect FILE              (.docx .doc .xlsx .xls)\n"
    "  quizhost-grade task WEBROOT TYPE DESCRIPTOR [--json]\n"
    "  quizhost-grade check CRITERIA [--webroot DIR] [--file WORKING-FILE] [--json]\n"
    "  quizhost-grade criteria word|excel ORIGINAL MODEL-ANSWER [--full-mark N] [--out WEBROOT] [--name NAME]\n"
    "  quizhost-grade batch [MANIFEST|-] [-j N] [-o FILE [--resume]] [--shard I/N]\n";

// Compares the tail of s with suffix, ignoring ASCII case, so "Paper.DOCX" matches ".docx". A
// suffix longer than s gives false before any comparison, so nothing before the string's start is
// read.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  Args args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    StandardOutput() << kUsage;
    // A bare invocation is a usage error and exits 2, while an explicit help request exits 0.
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  // "grade" needs a kind in args[1]; the grader receives only what follows it. A bare "grade" or
  // an unlisted kind falls through to the usage message and exit 2.
  if (command == "grade" && args.size() >= 2) {
    Args rest(args.begin() + 2, args.end());
    if (args[1] == "word") return GradeWordCommand(rest);
    if (args[1] == "excel") return GradeExcelCommand(rest);
    if (args[1] == "windows") return GradeWindowsCommand(rest);
  } else if (command == "inspect" && args.size() == 2) {
    // rest holds just the file name, which the inspect command takes as its one positional. The
    // extension alone picks the model: "a.DOC" goes to the word-processor model and "b.Xls" to the
    // spreadsheet model.
    Args rest(args.begin() + 1, args.end());
    if (EndsWithNoCase(args[1], ".docx") || EndsWithNoCase(args[1], ".doc")) return InspectWordCommand(rest);
    if (EndsWithNoCase(args[1], ".xlsx") || EndsWithNoCase(args[1], ".xls")) return InspectExcelCommand(rest);
    StandardError() << "quizhost-grade: inspect reads .docx, .doc, .xlsx and .xls files\n";
    return 2;
  } else if (command == "check") {
    return CheckCommand(Args(args.begin() + 1, args.end()));
  } else if (command == "criteria") {
    return CriteriaCommand(Args(args.begin() + 1, args.end()));
  } else if (command == "batch") {
    return BatchCommand(Args(args.begin() + 1, args.end()));
  } else if (command == "task") {
    return TaskCommand(Args(args.begin() + 1, args.end()));
  }
  // Reached for an unknown command, a missing or unlisted grade kind, or inspect given other than
  // exactly one file.
  StandardError() << kUsage;
  return 2;
}
