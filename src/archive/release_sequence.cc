/*
 * Parses release sequences and records an installed version in the [version] section of the
 * configuration, together with the sequence file left beside that version's archive.
 */
#include "archive/release_sequence.h"

#include <unistd.h>

#include "platform/download_folder.h"
#include "platform/regular_file.h"

bool ParseReleaseSequence(const std::string& text, long long* sequence) {
  // The 18-digit cap keeps value * 10 + digit inside long long, and a leading '0' rejects both "0"
  // and padded forms such as "007".
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *sequence = value;
  return true;
}

long long InstalledReleaseSequence(const IniFile& config) {
  long long sequence = 0;
  return ParseReleaseSequence(config.readText("version", "sequence"), &sequence) ? sequence : 0;
}

bool RecordInstalledRelease(const std::string& version) {
  IniFile config;
  if (!config.exists()) return true;
  if (!ProfileWriteString(config.path(), "version", "version", version)) return false;
  const std::string sequence_file = DownloadFolder(config) + "/" + version + kSequenceFileSuffix;
  std::string text;
  long long sequence = 0;
  if (!ReadRegularFile(sequence_file, 32, &text) || !ParseReleaseSequence(text, &sequence)) return true;
  if (!ProfileWriteString(config.path(), "version", "sequence", text)) return false;
  // The file is removed only after the sequence is written, so a failed write leaves it in place.
  unlink(sequence_file.c_str());
  return true;
}
