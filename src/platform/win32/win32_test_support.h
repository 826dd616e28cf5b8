// What the tests of the Windows edition share: a private folder with an ASCII name that is removed
// at the end, files written under names in the system's text (GBK), and a candidate's shell
// operations done the way Explorer does them.
#pragma once

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/win32/com_apartment.h"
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

// Makes a shell link at `link` pointing to `target` through the shell's own link object.
inline void MakeShellLink(const std::string& link, const std::string& target) {
  ComApartment com;
  ASSERT_TRUE(com.usable());
  ComPtr<IShellLinkW> shell_link;
  ASSERT_HRESULT_SUCCEEDED(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell_link.putVoid()));
  ASSERT_HRESULT_SUCCEEDED(shell_link->SetPath(WidePath(target).c_str()));
  ComPtr<IPersistFile> file;
  ASSERT_HRESULT_SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, file.putVoid()));
  ASSERT_HRESULT_SUCCEEDED(file->Save(WidePath(link).c_str(), TRUE));
}

// Deletes `path` into the Recycle Bin the way Explorer does.
inline void DeleteToRecycleBin(const std::string& path) {
  std::wstring from = WidePath(path);
  from.push_back(L'\0');  // the list ends with an empty name
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  ASSERT_EQ(SHFileOperationW(&operation), 0) << path;
  ASSERT_FALSE(operation.fAnyOperationsAborted);
}
