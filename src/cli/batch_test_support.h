// Test helpers for quizhost-grade batch: running it in a folder, reading its JSON result lines.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "test_support.h"

using Json = nlohmann::json;

inline std::string GradeToolPath() { return std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade"; }
inline std::string SourceDir() { return QUIZHOST_SOURCE_DIR; }

// Runs `quizhost-grade batch ARGS` in `folder` (quietly) and returns its exit code.
inline int RunBatch(const std::vector<std::string>& args, const std::string& folder,
                    const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {GradeToolPath(), "batch"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = SpawnProcess(argv, folder, true, env);
  int code = -1;
  WaitProcess(pid, -1, &code);
  return code;
}

// Every line of a results file, parsed; a line that is not a JSON object fails the test.
inline std::vector<Json> ResultLines(const std::string& path) {
  std::vector<Json> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    Json j = Json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << line;
    lines.push_back(j);
  }
  return lines;
}

// The result lines by id, each without its timing; an id seen twice fails the test.
inline std::map<std::string, Json> ResultsById(const std::vector<Json>& lines) {
  std::map<std::string, Json> by_id;
  for (Json j : lines) {
    if (!j.contains("id")) continue;
    std::string id = j["id"].dump();
    j.erase("ms");
    EXPECT_TRUE(by_id.emplace(id, j).second) << "id graded twice: " << id;
  }
  return by_id;
}
