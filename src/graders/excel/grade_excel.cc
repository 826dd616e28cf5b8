#include "graders/excel/grade_excel.h"

#include "common/fixed_texts.h"
#include "exam/task_result.h"

// Placeholder until the workbook model lands: behaves as when the spreadsheet cannot start.
int GradeExcelTask(const std::string&, const std::string&, int&, int&, std::string& feedback,
                   const std::string&) {
  feedback += FixedText(TextId::kCannotStartExcel) + "<br>";
  return kGradeCannotStart;
}
