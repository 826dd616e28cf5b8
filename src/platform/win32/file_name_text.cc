// Names of the Windows edition: every name this platform layer hands out was converted from UTF-16
// to the system's text where it left Windows, and every path it is given is converted back to
// UTF-16 where it enters, so a path needs no other spelling on disk.
#include "platform/file_name_text.h"

std::string FileNameToGbk(std::string_view name) { return std::string(name); }

std::string OnDiskPath(const std::string& path) { return path; }

std::string PathToCreate(const std::string& path) { return path; }
