// Names found on the file system and in the desktop's own files (trash records, .desktop entries)
// are UTF-8; the system's text is GBK. These helpers bring such names into the system's text.
#pragma once

#include <string>
#include <string_view>

// `name` converted from UTF-8 to GBK; a name that is not valid UTF-8 is kept as its bytes.
std::string FileNameToGbk(std::string_view name);
// Decodes %XX escapes (as in trash records and file: URLs); malformed escapes stay as they are.
std::string PercentDecode(std::string_view s);
