// The candidate's workspace outside the exam's working files: the candidate folder (with the
// sub-folders the configuration lays out in it), the desktop and the trash. A new attempt starts
// with the previous attempt's work set aside there; the exam's web application does that when it
// starts an attempt, and learns where these places are from its server's environment.
#pragma once

#include <string>
#include <vector>

class IniFile;

// The candidate's working folder as configured: [personal_exam] path, or "C:\考生文件夹" when absent
// or empty (Windows form allowed).
std::string CandidateFolder(const IniFile& config);

// The variables ("NAME=value") that tell the exam's web application where the workspace is on this
// machine, each path as spelled on disk (missing components in UTF-8, as they will be made):
//   QUIZHOST_CANDIDATE_FOLDER      the candidate folder
//   QUIZHOST_CANDIDATE_SUBFOLDERS  the folders of [personal_exam] subpath in it, one a line
//   QUIZHOST_DESKTOP               the user's desktop folder
//   QUIZHOST_TRASH                 the user's home trash (files/ and info/ below it)
std::vector<std::string> CandidateWorkspaceEnvironment(const IniFile& config);
