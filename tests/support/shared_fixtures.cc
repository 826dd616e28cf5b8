/*
 * Finds the shared fixtures folder, from the environment or beside the source tree, and builds
 * paths and skip reasons below it.
 */
#include "support/shared_fixtures.h"

#include <cstdlib>
#include <filesystem>

std::string SharedFixturesDir() {
  if (const char* dir = std::getenv("QUIZHOST_SHARED_FIXTURES"); dir && *dir) return dir;
  return (std::filesystem::path(QUIZHOST_SOURCE_DIR).parent_path() / "shared" / "fixtures").string();
}

std::string SharedFixture(const std::string& relative) { return SharedFixturesDir() + "/" + relative; }

std::string MissingSharedFixtures(const std::string& folder) {
  std::string path = SharedFixture(folder);
  std::error_code error;
  // A filesystem error counts as an absent folder, so the test skips instead of failing.
  if (std::filesystem::is_directory(path, error)) return "";
  return "needs the shared fixtures folder " + path +
         " (documents from other projects, kept beside the checkout; QUIZHOST_SHARED_FIXTURES names "
         "another place)";
}
