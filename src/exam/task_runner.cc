#include "exam/task_runner.h"

#include <memory>

#include "common/automation_error.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "common/text.h"
#include "common/utils.h"
#include "platform/windows_path.h"
#include "graders/criteria.h"
#include "graders/web_layout.h"
#include "graders/excel/grade_excel.h"
#include "graders/windows/grade_windows.h"
#include "graders/word/grade_word.h"
#include "platform/office_converter.h"
#include "platform/opener.h"

namespace {

std::string Field(const std::map<int, std::string>& fields, int index) {
  auto it = fields.find(index);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

GraderSet DefaultGraders() {
  GraderSet graders;
  graders.word = [](const std::string& file, const std::string& criteria, const std::string& web_root,
                    GradeResult& result) { return GradeWordDocument(file, criteria, result, web_root); };
  graders.excel = [](const std::string& file, const std::string& criteria, const std::string& web_root,
                     GradeResult& result) { return GradeExcelTask(file, criteria, result, web_root); };
  graders.windows = [](const std::string&, const std::string& criteria, const std::string& web_root,
                       GradeResult& result) { return GradeWindowsTask(criteria, result, web_root); };
  return graders;
}

TaskOutcome RunOperationTask(const std::string& web_root, const std::string& descriptor, const std::string& type) {
  return RunOperationTask(web_root, descriptor, type, DefaultGraders());
}

TaskOutcome RunOperationTask(const std::string& web_root, const std::string& descriptor, const std::string& type,
                             const GraderSet& graders) {
  std::map<int, std::string> fields = SplitToIndexMap(descriptor, "|");
  TaskOutcome outcome;
  outcome.rid = Field(fields, 0);
  outcome.bid = Field(fields, 2);

  std::string file_name = Field(fields, 1);
  if (file_name.empty()) return outcome;
  std::string base_name = Field(SplitToIndexMap(file_name, "."), 0);
  const Grader* grader = type == "word" ? &graders.word
                         : type == "excel" ? &graders.excel
                         : type == "windows" ? &graders.windows
                                             : nullptr;
  if (grader == nullptr || !*grader) return outcome;
  // File operations name their own files in their criteria.
  std::string candidate = type == "windows" ? "" : CandidateFilePath(web_root, outcome.rid, type, file_name);
  GradeResult result;
  try {
    (*grader)(candidate, CriteriaFilePath(web_root, type, base_name), web_root, result);
  } catch (const AutomationError& error) {
    // The grading call ended half-way: what it had found is not trustworthy, so the task counts as
    // not done and scores nothing. The feedback it had gathered locally is lost with it.
    LogLine("automation error while grading " + type + " task " + std::string(GbkTruncate(descriptor, 200)) + ": " +
            error.what());
    outcome.automation_error = true;
    return outcome;
  }
  outcome.done = IsDone(result.full_mark, result.score);
  outcome.score = result.score;
  outcome.feedback = std::move(result.feedback);
  return outcome;
}

std::string OperationFilePath(const std::string& web_root, const std::string& argument) {
  std::map<int, std::string> elements = SplitToIndexMap(argument, "|");
  std::string relative;
  if (elements.empty()) elements[0] = "";
  for (const auto& [index, element] : elements) {
    if (index > 0) relative += '/';
    relative += ToSlashes(element);
  }
  // Every folder level must name something inside the operation folder.
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string_view part(relative.data() + start, end - start);
    if (part == "." || part == ".." || part.find(':') != std::string_view::npos) return "";
    start = end + 1;
  }
  std::string folder = RealPath(OperationFolder(web_root));
  std::string path = RealPath(OperationFolder(web_root) + "/" + relative);
  if (folder.empty() || path.empty()) return "";
  // Symbolic links may point anywhere; only what resolves to the folder or below it is opened.
  if (path != folder && path.compare(0, folder.size() + 1, folder + "/") != 0) return "";
  return path;
}

int OpenOperationFile(std::string argument) {
  std::string path = OperationFilePath(GetWebRootFolder(), argument);
  if (path.empty()) return 0;
  OpenWithDesktop(path);
  // The grading of a legacy file needs the office: it starts now, while the candidate works.
  if (IsLegacyDocumentName(path)) ProcessOfficeConverter().start();
  return 0;
}
