// The records Windows keeps of each item in the Recycle Bin: a folder $Recycle.Bin\<user's SID> on
// every drive, where an item deleted as $RXXXXXX.ext has its record $IXXXXXX.ext. A record holds
//   version 1 (Windows Vista to 8.1): int64 version, int64 size, FILETIME deleted, WCHAR path[260]
//   version 2 (Windows 10 and later): int64 version, int64 size, FILETIME deleted, uint32 length
//                                     (characters with the closing zero), WCHAR path[length]
// all little-endian; the path is the item's original full path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The original path of the item a record describes, as Windows wrote it (UTF-16); empty when the
// bytes are not a record of a known version.
std::wstring RecycleBinRecordPath(std::string_view record);
// The display names (last path component, in the system's text) of the items recorded in one user's
// bin folder `folder` (a path in the system's text).
std::vector<std::string> RecycleBinRecordNames(const std::string& folder);
// The current user's bin folders: $Recycle.Bin\<SID> on every fixed drive where it exists.
std::vector<std::string> UserRecycleBinFolders();
