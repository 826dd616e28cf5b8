#pragma once

#include <string>

#include "graders/criteria.h"
#include "graders/grade_result.h"

// Grades the workbook `workbook` against `criteria`; the contract of GradeWordDocument.
int GradeExcelTask(const std::string& workbook, const std::string& criteria, GradeResult& result,
                   const std::string& web_root = GetWebRootFolder(),
                   const IniFileReader& reader = ReadIniFileBytes);
