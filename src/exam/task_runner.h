// Operation tasks: grading one task descriptor with the grader of its question type, and opening an
// operation's working file for the candidate.
#pragma once

#include <functional>
#include <string>

#include "graders/grade_result.h"

// The three graders as the runner calls them; web_root is the runner's web root. Tests substitute
// their own.
struct GraderSet {
  std::function<int(const std::string& file, const std::string& criteria, int& full_mark, int& score,
                    std::string& feedback, const std::string& web_root)>
      word, excel;
  std::function<int(const std::string& criteria, int& full_mark, int& score, std::string& feedback,
                    const std::string& web_root)>
      windows;
};

// GradeWordDocument, GradeExcelTask and GradeWindowsTask.
GraderSet DefaultGraders();

// Grades the task `descriptor` ("rid|file name|bid") of question type `type` ("word", "excel" or
// "windows", exactly) below `web_root` (ending in "/"). Fills result 0 rid, 1 bid, 2 rs ("1" when the
// full mark is non-zero and reached, else "2"), 3 msg (the grader's feedback) and returns the achieved
// score. An automation error from the grader is logged; the task then counts as not done, score 0.
int RunOperationTask(TaskResult& result, std::string web_root, std::string descriptor, std::string type);
int RunOperationTask(TaskResult& result, std::string web_root, std::string descriptor, std::string type,
                     const GraderSet& graders);

// The file that the "|"-separated `argument` names below web_root + "operation/", resolved through
// symbolic links; empty when it does not exist or would lie outside that folder (an element "." or
// "..", a drive colon, or a link that leaves it).
std::string OperationFilePath(const std::string& web_root, const std::string& argument);

// Opens OperationFilePath(GetWebRootFolder(), argument) with the desktop's opener. Opens nothing for
// a path that would leave the operation folder. Always returns 0.
int OpenOperationFile(std::string argument);
