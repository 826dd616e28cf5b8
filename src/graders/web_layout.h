// Where the exam web application keeps its files, below its web root (a folder ending in "/"):
//   operation/<rid>/<type>/<file>   the candidate's working file of an operation task
//   operation/...                   every file the candidate may open
//   score/<type>/<name>.ini         the criteria of a question of type word, excel or windows
//   score/info/<name>               the feedback texts that a criteria file's [msg] path names
// The one place that puts these paths together and takes them apart.
#pragma once

#include <string>

inline std::string OperationFolder(const std::string& web_root) { return web_root + "operation"; }
inline std::string CandidateFilePath(const std::string& web_root, const std::string& rid, const std::string& type,
                                     const std::string& file_name) {
  return web_root + "operation/" + rid + "/" + type + "/" + file_name;
}
inline std::string CriteriaFilePath(const std::string& web_root, const std::string& type,
                                    const std::string& base_name) {
  return web_root + "score/" + type + "/" + base_name + ".ini";
}
inline std::string FeedbackTextsPath(const std::string& web_root, const std::string& name) {
  return web_root + "score/info/" + name;
}

// The web root that holds the criteria file `criteria` (<X>/score/<type>/<name> gives "<X>/", and
// score/<type>/<name> relative to the working folder gives "./"); "" when it lies elsewhere.
inline std::string WebRootOfCriteriaFile(const std::string& criteria) {
  size_t name = criteria.rfind('/');
  if (name == std::string::npos || name == 0) return "";
  size_t type = criteria.rfind('/', name - 1);
  if (type != std::string::npos && type >= 6 && criteria.compare(type - 6, 6, "/score") == 0)
    return criteria.substr(0, type - 5);
  if (type == std::string::npos && criteria.compare(0, 6, "score/") == 0) return "./";
  return "";
}
