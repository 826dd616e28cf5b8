#include "xlsx/workbook_model.h"

#include <strings.h>

#include "common/automation_error.h"
#include "xlsx/xlsx_workbook.h"
#include "platform/document_converter.h"

bool IsLegacyWorkbook(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".xls") == 0;
}

bool CanOpenWorkbook(const std::string& path) { return !IsLegacyWorkbook(path) || HaveDocumentConverter(); }

std::unique_ptr<ExcelWorkbook> OpenExcelWorkbook(const std::string& path) {
  if (!IsLegacyWorkbook(path)) return OpenXlsxWorkbook(path);
  // The converted copy is read completely before it goes away with its temporary folder.
  ConvertedDocument converted = ConvertLegacyDocument(path, "xlsx");
  if (converted.path().empty()) 
    throw AutomationError("the workbook " + path + " cannot be converted from the .xls format: " + converted.error());
  return OpenXlsxWorkbook(converted.path());
}
