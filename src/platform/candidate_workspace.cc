/*
 * Resolves the candidate folder from the settings and turns it, its configured sub-folders, the
 * desktop and the home trash into NAME=value entries.
 */
#include "platform/candidate_workspace.h"

#include "common/fixed_texts.h"
#include "common/split.h"
#include "platform/desktop.h"
#include "platform/file_name_text.h"
#include "platform/ini_store.h"
#include "platform/trash.h"
#include "platform/windows_path.h"

std::string CandidateFolder(const IniFile& config) {
  std::string path = config.readText("personal_exam", "path");
  if (path.empty()) path = FixedText(TextId::kDefaultCandidateFolder);
  return path;
}

std::vector<std::string> CandidateWorkspaceEnvironment(const IniFile& config) {
  std::string candidate = CandidateFolder(config);
  std::string subfolders;
  // The comma-separated subpath tokens are each appended to the candidate folder with a backslash
  // before mapping, and joined by newlines in the map's order with no trailing newline.
  for (const auto& [index, token] : SplitToIndexMap(config.readText("personal_exam", "subpath"), ",")) {
    if (!subfolders.empty()) subfolders += '\n';
    subfolders += PathToCreate(MapWindowsPath(candidate + "\\" + token));
  }
  return {"QUIZHOST_CANDIDATE_FOLDER=" + PathToCreate(MapWindowsPath(candidate)),
          "QUIZHOST_CANDIDATE_SUBFOLDERS=" + subfolders, "QUIZHOST_DESKTOP=" + GetDesktopFolder(),
          "QUIZHOST_TRASH=" + HomeTrashFolder()};
}
