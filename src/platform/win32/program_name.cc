// The running program's own file, from the module file name Windows gives; the existence test.
#include <windows.h>

#include "common/utils.h"
#include "platform/program_name.h"
#include "platform/win32/wide_text.h"

namespace {

std::wstring ProgramPath() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path;
}

}  // namespace

std::string ProgramName() {
  std::wstring path = ProgramPath();
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return WideToGbk(name);
}

std::string InstallDir() {
  if (const wchar_t* dir = _wgetenv(L"QUIZHOST_INSTALL_DIR"); dir != nullptr && *dir != L'\0') {
    std::wstring folder = dir;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return WideToGbk(folder);
  }
  std::wstring path = ProgramPath();
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : WideToGbk(path.substr(0, slash));
}

bool PathExists(const std::string& path) {
  constexpr size_t kMaxPath = 259;
  if (path.empty() || path.size() > kMaxPath) return false;
  std::wstring wide = WidePath(path);
  while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}
