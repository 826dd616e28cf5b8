#include "graders/excel/grade_excel.h"

#include "common/fixed_texts.h"
#include "graders/grade_result.h"
#include "graders/excel/excel_checks.h"
#include "platform/file_system.h"

int GradeExcelTask(const std::string& workbook_path, const std::string& criteria_path, GradeResult& result,
                   const std::string& web_root, const IniFileReader& reader) {
  std::string& feedback = result.feedback;
  if (!PathExists(workbook_path) || !PathExists(criteria_path)) {
    feedback += FixedText(TextId::kFileNotFound) + "<br>";
    return kGradeFileMissing;
  }
  // Legacy .xls files need the converter; without one the spreadsheet counts as not startable.
  DocumentSource source = SniffDocumentSource(workbook_path);
  if (!CanOpenWorkbook(source)) {
    feedback += FixedText(TextId::kCannotStartExcel) + "<br>";
    return kGradeCannotStart;
  }
  // Errors of the workbook (damaged file, one over the size caps, an item Excel would refuse) pass as
  // AutomationError and leave the caller's values untouched. The workbook is opened first: a file
  // that is refused costs no reading of the criteria.
  std::unique_ptr<ExcelWorkbook> workbook = OpenExcelWorkbook(workbook_path, source);
  const ExcelWorksheet& sheet = workbook->activeSheet();
  GradingState state = LoadGradingState(criteria_path, web_root, reader);
  ExcelGrading g{state, *workbook, sheet};

  CellArea used = sheet.usedRange();
  if (g.readInt("gloal", "row") == used.rowCount()) g.addPoints("gloal_row");
  if (g.readInt("gloal", "col") == used.columnCount()) g.addPoints("gloal_col");

  if (g.readInt("items", "title") == 1) GradeTitleRow(g);
  if (g.readInt("items", "insert") == 1) GradeInsertedRow(g);
  if (g.readInt("items", "content") == 1) GradeTableContent(g);
  if (g.readInt("items", "border") == 1) GradeRangeBorders(g);
  if (g.readInt("items", "chart") == 1) GradeChart(g);

  result.score = g.score > 0 ? g.score : 0;
  result.full_mark = g.readInt("score", "all_score");
  result.done = IsDone(result.full_mark, result.score);
  feedback += g.feedback;
  return kGradeDone;
}
