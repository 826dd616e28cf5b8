// An .xlsx workbook opened the way Workbooks.Open leaves it: the active worksheet and the active chart
// read, everything else of the file left alone.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ooxml/package.h"
#include "xlsx/workbook_model.h"
#include "xlsx/xlsx_chart.h"
#include "xlsx/xlsx_worksheet.h"

class XlsxWorkbook : public ExcelWorkbook {
 public:
  // Reads the workbook; throws AutomationError for a damaged file.
  explicit XlsxWorkbook(const OpcPackage& package);

  const ExcelWorksheet& activeSheet() const override;
  const ExcelChart* activeChart() const override { return chart_.get(); }

  const XlsxWorksheet* worksheet() const { return sheet_.get(); }
  const XlsxChart* chart() const { return chart_.get(); }
  const std::string& sheetName() const { return sheet_name_; }  // UTF-8
  const std::string& chartPlace() const { return chart_place_; }  // where the chart was found
  // See XlsxWorksheet::keepBuiltinFormats; for the graded sheet.
  void keepBuiltinFormats(std::map<std::pair<int, int>, int> formats) {
    if (sheet_) sheet_->keepBuiltinFormats(std::move(formats));
  }

 private:
  std::shared_ptr<XlsxWorkbookParts> parts_;
  std::unique_ptr<XlsxWorksheet> sheet_;
  std::unique_ptr<XlsxChart> chart_;
  std::string sheet_name_;
  std::string chart_place_;
};

std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbook(const std::string& path);
std::unique_ptr<XlsxWorkbook> OpenXlsxWorkbookFromMemory(const void* data, size_t size);
