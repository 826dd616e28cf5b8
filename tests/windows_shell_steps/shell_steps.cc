// A candidate's desktop steps done with Windows' own shell calls, for scripts that do a
// file-operation question inside a Wine prefix:
//   shell_steps link-on-desktop NAME TARGET   a shell link Desktop\NAME to TARGET (IShellLinkW)
//   shell_steps recycle PATH                  PATH deleted into the Recycle Bin (SHFileOperationW)
// Arguments are read as UTF-16 from the command line, so any name survives. Exit code 0 on success.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "platform/win32/com_apartment.h"

namespace {

int MakeLinkOnDesktop(const std::wstring& name, const std::wstring& target) {
  ComApartment com;
  wchar_t* desktop = nullptr;
  if (!com.usable() || FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &desktop))) return 1;
  std::wstring link = std::wstring(desktop) + L"\\" + name;
  CoTaskMemFree(desktop);
  ComPtr<IShellLinkW> shell_link;
  ComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell_link.putVoid())) ||
      FAILED(shell_link->SetPath(target.c_str())) ||
      FAILED(shell_link->QueryInterface(IID_IPersistFile, file.putVoid())) || FAILED(file->Save(link.c_str(), TRUE)))
    return 1;
  return 0;
}

int Recycle(const std::wstring& path) {
  std::wstring from = path;
  from.push_back(L'\0');  // the list ends with an empty name
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted ? 0 : 1;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring step = count > 1 ? args[1] : L"";
  int code = 2;
  if (step == L"link-on-desktop" && count == 4) code = MakeLinkOnDesktop(args[2], args[3]);
  else if (step == L"recycle" && count == 3) code = Recycle(args[2]);
  else std::fputs("usage: shell_steps link-on-desktop NAME TARGET | shell_steps recycle PATH\n", stderr);
  LocalFree(args);
  if (code == 1) std::fputs("shell_steps: the shell refused the step\n", stderr);
  return code;
}
