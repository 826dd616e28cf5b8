// The folders the shell prepares at start-up: the candidate's working folder with its sub-folders,
// the scratch folder "C:\WORK" and the folder that receives update downloads.
#pragma once

#include <string>

#include "platform/candidate_workspace.h"  // CandidateFolder
#include "platform/download_folder.h"

// Creates, in this order and each only when missing: the candidate folder, "C:\WORK", one folder per
// token of [personal_exam] subpath below the candidate folder, and the download folder. One level at
// a time: a folder whose parent is missing is not created. The folder a drive letter maps to stands
// for the drive itself and is created when missing (with its name in UTF-8, as the file manager
// shows it). A folder that cannot be created gives a log line; the start goes on.
void CreateWorkingFolders(const IniFile& config, const std::string& download_folder);
