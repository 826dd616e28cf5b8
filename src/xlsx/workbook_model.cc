#include "xlsx/workbook_model.h"

#include <strings.h>

#include "common/automation_error.h"
#include "xlsx/xls_cell_formats.h"
#include "xlsx/xlsx_workbook.h"
#include "platform/document_converter.h"
#include "platform/password_protection.h"

bool IsLegacyWorkbook(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".xls") == 0;
}

bool CanOpenWorkbook(const std::string& path) {
  // A password-protected workbook needs no converter to be refused with its own message.
  return !IsLegacyWorkbook(path) || HaveDocumentConverter() ||
         PasswordProtectionOf(path) != PasswordProtection::kNone;
}

std::unique_ptr<ExcelWorkbook> OpenExcelWorkbook(const std::string& path) {
  // A workbook saved with a password cannot be read here, nor converted: say so at once.
  if (PasswordProtectionOf(path) != PasswordProtection::kNone)
    throw AutomationError("the workbook is password-protected and cannot be opened: " + path);
  if (!IsLegacyWorkbook(path)) return OpenXlsxWorkbook(path);
  // The converted copy is read completely before it goes away with its temporary folder.
  ConvertedDocument converted = ConvertLegacyDocument(path, "xlsx");
  if (converted.path().empty()) throw AutomationError("the workbook " + path + " cannot be converted from the .xls format");
  std::unique_ptr<XlsxWorkbook> workbook = OpenXlsxWorkbook(converted.path());
  // The conversion loses the built-in identity of number formats; the .xls itself keeps it.
  workbook->keepBuiltinFormats(ReadXlsBuiltinFormats(path, workbook->sheetName()));
  return workbook;
}
