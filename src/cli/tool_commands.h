// Sub-commands of quizhost-grade. Each returns the process exit code: 0 whenever a status was
// produced, 2 with a message on standard error for unusable arguments or an automation error.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int GradeWordCommand(const Args& args);     // grade word CANDIDATE CRITERIA [--webroot DIR] [--json]
int GradeExcelCommand(const Args& args);    // grade excel CANDIDATE CRITERIA [--webroot DIR] [--json]
int GradeWindowsCommand(const Args& args);  // grade windows CRITERIA [--webroot DIR] [--json]
int InspectWordCommand(const Args& args);   // inspect FILE.docx|.doc
int InspectExcelCommand(const Args& args);  // inspect FILE.xlsx|.xls
int TaskCommand(const Args& args);          // task WEBROOT TYPE DESCRIPTOR [--json]
// check CRITERIA [--webroot DIR] [--file WORKING-FILE] [--json]: 0 clean, 1 findings, 2 unreadable.
int CheckCommand(const Args& args);
// criteria word|excel ORIGINAL MODEL-ANSWER [--full-mark N] [--out WEBROOT] [--name NAME]
int CriteriaCommand(const Args& args);
int BatchCommand(const Args& args);         // batch [MANIFEST|-] [-j N] [-o FILE [--resume]] [--shard I/N]
