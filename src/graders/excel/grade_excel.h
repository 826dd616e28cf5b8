#pragma once

#include <string>

#include "graders/criteria.h"

// Grades the workbook `workbook` against `criteria`; the contract of GradeWordDocument.
int GradeExcelTask(const std::string& workbook, const std::string& criteria, int& full_mark, int& score,
                   std::string& feedback, const std::string& web_root = GetWebRootFolder());
