// quizhost-grade check CRITERIA [--webroot DIR] [--file WORKING] [--json]
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/console.h"
#include "common/text.h"
#include "authoring/criteria_check.h"
#include "cli/tool_support.h"

// Exit codes: 2 for usage, read or kind problems (through ToolFail), 1 when there are findings, 0
// when there are none. The file is read whole as raw bytes because both the kind detection and the
// checker take those bytes.
int CheckCommand(const Args& args) {
  ToolOptions options;
  // --file is the one extra option taken with a value: the working file the criteria refer to.
  if (!ParseToolOptions(args, &options, {"--file"})) return 2;
  if (options.positional.size() != 1)
    return ToolFail("usage: quizhost-grade check CRITERIA [--webroot DIR] [--file WORKING-FILE] [--json]");
  const std::string& path = options.positional[0];
  if (!std::filesystem::is_regular_file(path)) return ToolFail("cannot read " + path);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  // A path that is a regular file but cannot be opened or read fails here, with the same message
  // as a missing file.
  if (!in || in.bad()) return ToolFail("cannot read " + path);
  CriteriaKind kind;
  // The kind comes from the path and the contents together. The message points to the
  // score/<kind>/ layout as the way to make it clear.
  if (!CriteriaKindOf(path, bytes.str(), &kind))
    return ToolFail(path + ": cannot tell a word, excel or windows question (put it below score/<kind>/)");
  CheckOptions check;
  check.web_root = WebRootForCriteria(options, path);
  if (auto it = options.values.find("--file"); it != options.values.end()) check.working_file = it->second;
  std::vector<CheckFinding> findings = CheckCriteria(bytes.str(), kind, check);
  // The JSON form always prints one object per file, with an empty findings array when the file is
  // clean. The text form prints nothing in that case.
  if (options.json) {
    StandardOutput() << "{\"file\": " << JsonQuote(path) << ", \"findings\": [";
    for (size_t i = 0; i < findings.size(); ++i)
      StandardOutput() << (i ? ", " : "") << "{\"line\": " << findings[i].line << ", \"code\": " << JsonQuote(findings[i].code)
                       << ", \"message\": " << JsonQuote(findings[i].text) << "}";
    StandardOutput() << "]}\n";
  } else {
    for (const CheckFinding& f : findings)
      StandardOutput() << path << ":" << f.line << ": " << f.text << " [" << f.code << "]\n";
  }
  return findings.empty() ? 0 : 1;
}
