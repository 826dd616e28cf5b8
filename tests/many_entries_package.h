// A package with more entries than any document model accepts: `count` empty entries, refused from
// the package's end record before a part is read.
#pragma once

#include <zip.h>

#include <string>

// Writes the package to `path`; false when libzip could not.
inline bool WriteManyEntriesPackage(const std::string& path, int count = 10001) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  for (int i = 0; i < count; ++i) zip_file_add(z, ("p" + std::to_string(i)).c_str(), zip_source_buffer(z, "", 0, 0), 0);
  return zip_close(z) == 0;
}
