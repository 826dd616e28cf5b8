#include "graders/windows/read_document_text.h"

#include <memory>

#include "common/utils.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "graders/grade_result.h"
#include "docx/word_automation.h"
#include "platform/file_name_text.h"
#include "platform/regular_file.h"

namespace {

bool IsWordProcessorDocument(const std::string& path) {
  std::map<int, std::string> parts = SplitToIndexMap(path, ".");
  auto kind = parts.find(1);
  return kind != parts.end() && (kind->second == "doc" || kind->second == "docx");
}

int ReadThroughWordProcessor(const std::string& file, std::string& text) {
  // Started for this file: a legacy .doc needs the converter, whose absence counts as "cannot start".
  std::unique_ptr<WordAutomation> word = StartWordAutomation(file);
  if (!word) return kGradeCannotStart;
  word->openAsNewDocument(file);
  word->selectWholeStory();
  int count = word->paragraphCount();
  std::string collected;
  for (int i = 1; i <= count; ++i) collected += word->paragraphText(i);
  word->quit();
  text = std::move(collected);
  return kGradeDone;
}

int ReadRawBytes(const std::string& file, std::string& text) {
  // Only regular files: a FIFO or device could block or never end.
  std::string bytes;
  bool complete = false;
  if (!ReadRegularFile(file, static_cast<size_t>(kMaxRawDocumentSize), &bytes, &complete) || !complete)
    return kGradeFileMissing;
  // The text ends at the first zero byte.
  size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  text = std::move(bytes);
  return kGradeDone;
}

}  // namespace

int ReadDocumentText(const std::string& path, std::string& text) {
  std::string file = OnDiskPath(MapWindowsPath(path));
  if (!PathExists(file)) return kGradeFileMissing;
  if (IsWordProcessorDocument(path)) return ReadThroughWordProcessor(file, text);
  return ReadRawBytes(file, text);
}
