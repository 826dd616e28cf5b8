#include "xlsx/workbook_model.h"

#include "common/automation_error.h"
#include "xlsx/xlsx_workbook.h"
#include "platform/document_converter.h"

bool CanOpenWorkbook(DocumentSource source) {
  return source == DocumentSource::kPackage || HaveDocumentConverter();
}

std::unique_ptr<ExcelWorkbook> OpenExcelWorkbook(const std::string& path, DocumentSource source) {
  if (source == DocumentSource::kPackage) return OpenXlsxWorkbook(path);
  // The converted copy is read completely before it goes away with its temporary folder.
  ConvertedDocument converted = ConvertLegacyDocument(path, "xlsx");
  if (converted.path().empty()) throw AutomationError("the workbook " + path + " cannot be converted from its legacy format");
  return OpenXlsxWorkbook(converted.path());
}
