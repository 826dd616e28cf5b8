// Shortcuts through the shell's own link object (IShellLinkW, loaded with IPersistFile).
#include <windows.h>

#include <shlobj.h>

#include "common/text.h"
#include "platform/shortcut.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/wide_text.h"

bool ResolveShortcut(const std::string& link_path, std::string* target) {
  target->clear();
  if (link_path.empty()) return false;
  std::wstring wide = WidePath(link_path);
  if (wide.size() >= MAX_PATH) return false;
  ComApartment com;
  if (!com.usable()) return false;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid())))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.putVoid()))) return false;
  if (FAILED(file->Load(wide.c_str(), STGM_READ))) return false;
  // A link without a file-system target (a control panel item, say) has an empty path.
  wchar_t path[MAX_PATH] = {};
  if (FAILED(link->GetPath(path, MAX_PATH, nullptr, 0))) path[0] = L'\0';
  *target = std::string(GbkTruncate(WideToGbk(path), kShortcutTargetMax));
  return true;
}
