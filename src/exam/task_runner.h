// Operation tasks: grading one task descriptor with the grader of its question type, and opening an
// operation's working file for the candidate.
#pragma once

#include <functional>
#include <string>

#include "graders/grade_result.h"

// A grader as the runner calls it: the candidate's file (empty for file operations, whose checks
// name their own files), the criteria file and the runner's web root; returns the grader's status.
using Grader = std::function<int(const std::string& file, const std::string& criteria, const std::string& web_root,
                                 GradeResult& result)>;

// The graders by question type. Tests substitute their own.
struct GraderSet {
  Grader word, excel, windows;
};

// What grading one task gives the exam interface. done is what it posts as rs ("1" done, else "2").
struct TaskOutcome {
  std::string rid, bid;
  bool done = false;
  int score = 0;
  std::string feedback;
  bool automation_error = false;  // the grader stopped on an automation error (and it was logged)
};

// GradeWordDocument, GradeExcelTask and GradeWindowsTask.
GraderSet DefaultGraders();

// Grades the task `descriptor` ("rid|file name|bid") of question type `type` ("word", "excel" or
// "windows", exactly) below `web_root` (ending in "/"): rid and bid from the descriptor, done when the
// full mark is non-zero and reached, the achieved score and the grader's feedback. An automation
// error from the grader is logged; the task then counts as not done, score 0, no feedback.
TaskOutcome RunOperationTask(const std::string& web_root, const std::string& descriptor, const std::string& type);
TaskOutcome RunOperationTask(const std::string& web_root, const std::string& descriptor, const std::string& type,
                             const GraderSet& graders);

// The file that the "|"-separated `argument` names below web_root + "operation/", resolved through
// symbolic links; empty when it does not exist or would lie outside that folder (an element "." or
// "..", a drive colon, or a link that leaves it).
std::string OperationFilePath(const std::string& web_root, const std::string& argument);

// Opens OperationFilePath(GetWebRootFolder(), argument) with the desktop's opener. Opens nothing for
// a path that would leave the operation folder. Always returns 0.
int OpenOperationFile(std::string argument);
