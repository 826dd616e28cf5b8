// A chart part (xl/charts/chartN.xml) read into the values Excel's Chart object reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "xlsx/workbook_model.h"

class XlsxChart : public ExcelChart {
 public:
  // Shown text (UTF-8) of the cell a reference such as 'Sheet1'!$B$1 names, for names that the file
  // does not cache; "" when unknown.
  using CellResolver = std::function<std::string(const std::string& reference)>;
  XlsxChart(const pugi::xml_document& chart_space, const CellResolver& resolve);

  int type() const override { return type_; }
  int seriesCount() const override { return static_cast<int>(series_.size()); }
  ExcelSeries series(int index) const override;  // texts in GBK
  bool hasLegend() const override { return has_legend_; }
  bool hasDataTable() const override { return has_data_table_; }
  bool hasTitle() const override { return has_title_; }
  std::string titleCaption() const override;  // GBK

  const ExcelSeries& seriesUtf8(int index) const { return series_[index - 1]; }
  const std::string& titleUtf8() const { return title_; }
  // Series.Type: the gallery constant of the chart group that plots series `index` (as type()).
  int seriesType(int index) const { return series_types_[index - 1]; }

 private:
  int type_ = 0;
  std::vector<ExcelSeries> series_;  // UTF-8, in plot order
  std::vector<int> series_types_;
  bool has_legend_ = false;
  bool has_data_table_ = false;
  bool has_title_ = false;
  std::string title_;
};

// A formula reference as Excel shows it: a sheet name is quoted only when it must be
// ('My Sheet'!$A$1, but 数据!$A$1 and Sheet1!$A$1).
std::string NormalizeSheetQuoting(const std::string& reference);
