// quizhost-grade criteria word|excel ORIGINAL MODEL-ANSWER [--full-mark N] [--out WEBROOT] [--name NAME]
#include <filesystem>
#include <fstream>

#include "cli/console.h"
#include "common/automation_error.h"
#include "common/text.h"
#include "authoring/criteria_writer.h"
#include "platform/code_page.h"
#include "cli/tool_support.h"

namespace {

// Refused with this usage: a wrong count of positional arguments, a --webroot option, or a kind
// other than word or excel.
const char kCriteriaUsage[] = "usage: quizhost-grade criteria word|excel ORIGINAL MODEL-ANSWER [--full-mark N] [--out WEBROOT] [--name NAME]";

// A path as it may stand in a comment line.
std::string CommentSafe(const std::string& s) {
  // Replaces every byte below 0x20 with '?', so a newline in a path cannot end the comment line
  // and start an ini line ("a\nb.docx" becomes "a?b.docx"). Bytes from 0x80 up are kept, because
  // the comparison is on the unsigned value.
  std::string out;
  for (char c : s) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return out;
}

}  // namespace

// Validates the arguments and works out both output paths. It refuses if either file exists,
// builds the criteria in memory with WriteCriteria, and writes them only after that succeeds. It
// returns 1 when the model answer does not reach the full mark, even though the files have been
// written.
int CriteriaCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options, {"--full-mark", "--out", "--name"})) return 2;
  // The output root is given with --out, so a --webroot option is treated as misuse.
  if (options.positional.size() != 3 || !options.webroot.empty()) return ToolFail(kCriteriaUsage);
  const std::string& kind_name = options.positional[0];
  CriteriaKind kind;
  if (kind_name == "word") kind = CriteriaKind::kWord;
  else if (kind_name == "excel") kind = CriteriaKind::kExcel;
  else return ToolFail(kCriteriaUsage);
  const std::string& original = options.positional[1];
  const std::string& model = options.positional[2];
  for (const std::string& f : {original, model})
    if (!std::filesystem::is_regular_file(f)) return ToolFail("no such file: " + f);

  // Defaults to 10. strtol with the end-pointer check rejects "", "10x" and "0", and the bound of
  // 1000000 keeps the value inside an int.
  int full_mark = 10;
  if (auto it = options.values.find("--full-mark"); it != options.values.end()) {
    char* end = nullptr;
    long n = std::strtol(it->second.c_str(), &end, 10);
    if (it->second.empty() || *end != '\0' || n < 1 || n > 1000000) return ToolFail("--full-mark needs a whole number of at least 1");
    full_mark = static_cast<int>(n);
  }
  std::string web_root = options.values.count("--out") ? options.values["--out"] : ".";
  // The default name is the model answer's stem: answers/1.docx gives score/word/1.ini and
  // score/info/word1.ini.
  std::string name = std::filesystem::path(model).stem().string();
  if (auto it = options.values.find("--name"); it != options.values.end()) name = it->second;
  // A name with no slash, and not "." or "..", keeps both files directly inside their score
  // folders.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return ToolFail("--name must be a plain file name");

  std::filesystem::path criteria_path = std::filesystem::path(web_root) / "score" / kind_name / (name + ".ini");
  // Kind and name are joined with no separator ("word" and "1" give word1.ini). This name is also
  // passed to WriteCriteria in GBK, where it becomes the path= entry that tests find in [msg].
  std::string feedback_name = kind_name + name + ".ini";
  std::filesystem::path feedback_path = std::filesystem::path(web_root) / "score" / "info" / feedback_name;
  // An author's work is never overwritten.
  for (const auto& f : {criteria_path, feedback_path})
    if (std::filesystem::exists(f)) return ToolFail(f.string() + " exists already: remove it or choose another --name");

  // The lines end in CRLF, like the rest of the written criteria.
  std::string header = "; Criteria written by quizhost-grade criteria " + kind_name + "\r\n; original: " +
                       CommentSafe(original) + "\r\n; model answer: " + CommentSafe(model) + "\r\n";
  WrittenCriteria written;
  std::string error;
  // A failure to compare the two files becomes an exit-2 message, and nothing is written.
  try {
    if (!WriteCriteria(kind, original, model, full_mark, Utf8ToGbk(feedback_name), header, &written, &error))
      return ToolFail(error);
  } catch (const AutomationError& e) {
    return ToolFail(std::string("the files cannot be compared: ") + e.what());
  }

  // Errors from creating the folders are not checked here; a folder that cannot be made shows up
  // below as a failed write.
  std::error_code ec;
  std::filesystem::create_directories(criteria_path.parent_path(), ec);
  std::filesystem::create_directories(feedback_path.parent_path(), ec);
  // The criteria file is written before the feedback file. If the second write fails, the first
  // file stays, and a rerun then stops at the existence check.
  for (const auto& [path, bytes] : {std::pair{criteria_path, written.criteria}, std::pair{feedback_path, written.feedback}}) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // The stream is closed before it is tested, so an error raised while flushing is also caught.
    out.close();
    if (!out) return ToolFail("cannot write " + path.string());
  }
  StandardOutput() << "wrote " << criteria_path.string() << " (" << written.checks << " checks, full mark " << written.full_mark
                   << ")\nwrote " << feedback_path.string() << "\nmodel answer scores " << written.model_score << " of "
                   << written.full_mark << ", the untouched original " << written.original_score << "\n";
  for (const std::string& note : written.notes) StandardOutput() << "note: " << note << "\n";
  if (written.model_score != written.full_mark) {
    StandardError() << "quizhost-grade: the model answer does not reach the full mark against the written criteria\n";
    return 1;
  }
  return 0;
}
