// Builds zip archives for the updater tests with libzip, including entries no honest archiver
// writes (paths leading out, symbolic links).
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

struct TestZipEntry {
  std::string name;
  std::string content;
  unsigned unix_mode = 0;  // with file type bits; 0 records the entry as made on Windows
};

inline bool MakeTestZip(const std::string& path, const std::vector<TestZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const TestZipEntry& entry : entries) {
    zip_int64_t index;
    if (!entry.name.empty() && entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      zip_discard(archive);
      return false;
    }
    if (entry.unix_mode != 0) {
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(entry.unix_mode) << 16);
    } else {
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_DOS, 0);
    }
  }
  return zip_close(archive) == 0;
}
