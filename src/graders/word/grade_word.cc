#include "graders/word/grade_word.h"

#include "common/fixed_texts.h"
#include "exam/task_result.h"

// Placeholder until the document model lands: behaves as when the word processor cannot start.
int GradeWordDocument(const std::string&, const std::string&, int&, int&, std::string& feedback,
                      const std::string&) {
  feedback += FixedText(TextId::kCannotStartWord) + "<br>";
  return kGradeCannotStart;
}
