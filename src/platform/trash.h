// The user's trash (the freedesktop.org trash), standing in for the Recycle Bin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether an item whose display name equals `name` (GBK, byte for byte) lies in any of the user's
// trash folders. Every item counts, hidden ones included, except items set aside by the start of a
// new attempt (see kSetAsideKey): those are an earlier attempt's work, not a deletion of this one.
bool IsInRecycleBin(const std::string& name);

// The key a new attempt adds to the trash record (.trashinfo) of every item it sets aside: the
// previous attempt's candidate folder and desktop entries it moves to the trash, and the earlier
// deletions from those places. File managers ignore keys they do not know, so such items show and
// restore as any other.
inline constexpr const char kSetAsideKey[] = "X-Quizhost-SetAside";

// The user's home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash (it may not exist).
std::string HomeTrashFolder();

// The trash folders searched, in order: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash), then per mounted volume $topdir/.Trash/$uid (only when .Trash is a real
// folder with the sticky bit, as the freedesktop.org trash requires) and $topdir/.Trash-$uid.
// Only folders that exist are listed.
std::vector<std::string> TrashFolders();
// The trash folders of one volume, for the current user.
std::vector<std::string> VolumeTrashFolders(const std::string& topdir);

// Display names of the items of one trash folder: for each entry of its files/ folder, the last
// component of the Path recorded in info/<entry>.trashinfo, percent-decoded and converted from UTF-8
// to GBK; the entry's own name when the info file is missing or unreadable. Items whose record
// carries kSetAsideKey are left out.
std::vector<std::string> TrashItemNames(const std::string& trash_folder);

// The mount points listed in a mounts table (/proc/self/mounts format, octal escapes decoded).
std::vector<std::string> ParseMountPoints(std::string_view mounts_table);
