// The user's folders as the shell knows them.
#include <windows.h>

#include <shlobj.h>

#include "platform/desktop.h"
#include "platform/win32/wide_text.h"

namespace {

// A known folder's path in the system's text; KF_FLAG_DONT_VERIFY: a missing folder is not created.
std::string KnownFolderPath(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) out = WideToGbk(path);
  CoTaskMemFree(path);
  while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}

}  // namespace

std::string UserHomeFolder() { return KnownFolderPath(FOLDERID_Profile); }

std::string GetDesktopFolder() { return KnownFolderPath(FOLDERID_Desktop); }
