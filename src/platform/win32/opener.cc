// Opening a document with the program Windows associates with it, as Explorer's "open" does.
#include <windows.h>

#include <shellapi.h>

#include "platform/opener.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/wide_text.h"

bool OpenWithDesktop(const std::string& path) {
  ComApartment com;  // the association may be a shell extension
  SHELLEXECUTEINFOW open = {};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  open.lpVerb = L"open";
  std::wstring file = WidePath(path);
  open.lpFile = file.c_str();
  open.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&open) != FALSE;
}
