#include "xlsx/workbook_model.h"

#include "common/automation_error.h"
#include "xlsx/xls_cell_formats.h"
#include "xlsx/xlsx_workbook.h"
#include "platform/document_converter.h"

bool CanOpenWorkbook(DocumentSource source) {
  return source != DocumentSource::kConverter || HaveDocumentConverter();
}

std::unique_ptr<ExcelWorkbook> OpenExcelWorkbook(const std::string& path, DocumentSource source) {
  // A workbook saved with a password cannot be read here, nor converted: say so at once.
  if (source == DocumentSource::kPasswordProtected)
    throw AutomationError("the workbook is password-protected and cannot be opened: " + path);
  if (source == DocumentSource::kPackage) return OpenXlsxWorkbook(path);
  // The converted copy is read completely before it goes away with its temporary folder.
  ConvertedDocument converted = ConvertLegacyDocument(path, "xlsx");
  if (converted.path().empty()) throw AutomationError("the workbook " + path + " cannot be converted from its legacy format: " + converted.error());
  std::unique_ptr<XlsxWorkbook> workbook = OpenXlsxWorkbook(converted.path());
  // The conversion loses the built-in identity of number formats; the .xls itself keeps it.
  workbook->keepBuiltinFormats(ReadXlsBuiltinFormats(path, workbook->sheetName()));
  return workbook;
}
