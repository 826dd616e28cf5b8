// What the tests of the Windows platform layer share: a private folder with an ASCII name that is
// removed at the end, and files written under names in the system's text (GBK).
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/win32/wide_text.h"

class WindowsTempDir {
 public:
  WindowsTempDir() {
    std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate = base / ("quizhost-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
    }
  }
  ~WindowsTempDir() {
    std::error_code ignored;
    // Read-only files would refuse to go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path_, ignored);
  }
  WindowsTempDir(const WindowsTempDir&) = delete;
  WindowsTempDir& operator=(const WindowsTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Writes `data` to `path` (GBK), making its folder.
inline void WriteGbkNamedFile(const std::string& path, const std::string& data) {
  std::filesystem::path wide(WidePath(path));
  std::filesystem::create_directories(wide.parent_path());
  std::ofstream(wide, std::ios::binary) << data;
}
