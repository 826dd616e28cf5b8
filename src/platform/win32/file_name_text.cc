// Names of the Windows edition: every name this platform layer hands out was converted from UTF-16
// to the system's text where it left Windows, and every path it is given is converted back to
// UTF-16 where it enters, so a path needs no other spelling on disk.
#include "platform/file_name_text.h"

#include "platform/code_page.h"

std::string FileNameToGbk(std::string_view name) { return std::string(name); }

std::string OnDiskPath(const std::string& path) { return path; }

std::string PathToCreate(const std::string& path) { return path; }

std::string PathFromUtf8Text(std::string_view path) {
  // A path GBK cannot hold whole stays as it was written; it names no file here.
  std::string gbk = Utf8ToGbk(path);
  return GbkToUtf8(gbk) == path ? gbk : std::string(path);
}
