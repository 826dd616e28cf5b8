// The folder below the installation that receives update downloads: [download] path, shared by the
// shell (which creates it and downloads into it) and the updater (which unpacks from it).
#pragma once

#include <string>

#include "platform/ini_store.h"

// Used when [download] path is absent or empty. The classic name "update" cannot be used here: the
// updater program itself is the file "update" in the same folder, so a folder of that name could
// never be created and no update would ever arrive.
inline constexpr const char* kDefaultDownloadPath = "download";

// Installation folder + "/" + [download] path (separators mapped), no trailing separator.
std::string DownloadFolder(const IniFile& config);
