// The Recycle Bin, read through the shell's own folder object for it; where the shell cannot give
// it, from the records of the current user's $Recycle.Bin folders.
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include "platform/trash.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/recycle_bin_records.h"
#include "platform/win32/wide_text.h"

namespace {

// Calls `visit` with the normal display name of every item of the shell's Recycle Bin folder
// (folders, files and hidden items alike) until it returns true. False when the folder cannot be
// enumerated at all.
template <typename Visit>
bool VisitShellRecycleBin(Visit visit, bool* found) {
  *found = false;
  ComApartment com;
  if (!com.usable()) return false;
  ComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(desktop.put()))) return false;
  PIDLIST_ABSOLUTE bin_id = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin_id))) return false;
  ComPtr<IShellFolder> bin;
  HRESULT bound = desktop->BindToObject(bin_id, nullptr, IID_IShellFolder, bin.putVoid());
  CoTaskMemFree(bin_id);
  if (FAILED(bound)) return false;
  ComPtr<IEnumIDList> items;
  HRESULT listed = bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.put());
  if (FAILED(listed)) return false;
  if (listed == S_FALSE || !items.get()) return true;  // an empty bin
  PITEMID_CHILD item = nullptr;
  while (!*found && items->Next(1, &item, nullptr) == S_OK) {
    STRRET name;
    if (SUCCEEDED(bin->GetDisplayNameOf(item, SHGDN_NORMAL, &name))) {
      LPWSTR text = nullptr;
      if (SUCCEEDED(StrRetToStrW(&name, item, &text))) {
        *found = visit(WideToGbk(text));
        CoTaskMemFree(text);
      }
    }
    CoTaskMemFree(item);
  }
  return true;
}

}  // namespace

std::vector<std::string> TrashFolders() { return UserRecycleBinFolders(); }

std::vector<std::string> TrashItemNames(const std::string& trash_folder) { return RecycleBinRecordNames(trash_folder); }

bool IsInRecycleBin(const std::string& name) {
  bool found = false;
  if (VisitShellRecycleBin([&](const std::string& item) { return item == name; }, &found)) return found;
  for (const std::string& folder : TrashFolders()) {
    for (const std::string& item : TrashItemNames(folder)) {
      if (item == name) return true;
    }
  }
  return false;
}
