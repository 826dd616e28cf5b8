// The running program's name, from the module file name Windows gives.
#include <windows.h>

#include "platform/program_name.h"
#include "platform/win32/file_names.h"
#include "platform/win32/wide_text.h"

std::string ExecutablePath() { return WideToGbk(ProgramPath()); }

std::string ProgramName() {
  std::wstring path = ProgramPath();
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return WideToGbk(name);
}
