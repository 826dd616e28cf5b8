// Names found on the file system and in the desktop's own files (trash records, .desktop entries)
// are UTF-8; the system's text is GBK. These helpers bring such names into the system's text.
#pragma once

#include <string>
#include <string_view>

// `name` converted from UTF-8 to GBK; a name that is not valid UTF-8, or that GBK cannot hold without
// loss, is kept as its bytes.
std::string FileNameToGbk(std::string_view name);
// A path written as UTF-8 text (in a manifest or another JSON file) as this system's paths are
// spelled: unchanged where file names are bytes, as here; converted to the system's text where each
// path is converted at the system's boundary (Windows). Bytes that are not UTF-8 stay as they are.
std::string PathFromUtf8Text(std::string_view path);
// Decodes %XX escapes (as in trash records and file: URLs); malformed escapes stay as they are.
std::string PercentDecode(std::string_view s);

// The spelling on disk of `path`, a path in the system's text. The system writes names as GBK bytes,
// while the desktop and its file managers write UTF-8, so a name the candidate typed is found under
// either spelling: each component is taken as written when it exists so, else in its UTF-8 form when
// that exists. At the first component found neither way the rest is kept as written. Paths that are
// plain ASCII are returned unchanged without touching the disk.
std::string OnDiskPath(const std::string& path);

// The spelling on disk under which `path` should be created: the existing part as OnDiskPath finds
// it, the missing components in UTF-8 (as the desktop spells names), so that a folder the system
// makes shows its Chinese name in the file manager.
std::string PathToCreate(const std::string& path);
