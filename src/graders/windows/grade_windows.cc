#include "graders/windows/grade_windows.h"

#include "common/fixed_texts.h"
#include "exam/task_result.h"

// Placeholder until the file-operation grader lands.
int GradeWindowsTask(const std::string&, int&, int&, std::string& feedback, const std::string&) {
  feedback += FixedText(TextId::kRelatedFileMissing);
  return kGradeFileMissing;
}
