// An INI reader for grading runs that counts the reads of each file and empties the file on disk
// after reading it, so that a run which looked at a file a second time, through this reader or any
// other way, would find it empty and grade differently.
#pragma once

#include <map>
#include <string>

#include "platform/ini_store.h"
#include "test_support.h"

struct CountingIniReader {
  std::map<std::string, int> reads;

  IniFileReader reader() {
    return [this](const std::string& path, std::string* data) {
      ++reads[path];
      bool ok = ReadIniFileBytes(path, data);
      if (ok) WriteFile(path, "");
      return ok;
    };
  }
};
