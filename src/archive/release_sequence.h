// The release sequence an installation runs. Every signed release carries a sequence number that
// grows from release to release; the update worker, having checked an announcement, leaves its
// sequence beside the archive, and the installation records it with the version once the archive is
// in place ([version] sequence). Announcements whose sequence is not above it are refused.
#pragma once

#include <string>

#include "platform/ini_store.h"

// <download folder>/<version> + this suffix holds the sequence of the archive <version>.zip.
inline constexpr char kSequenceFileSuffix[] = ".sequence";

// A release sequence: a positive decimal integer of at most 18 digits, without sign, blanks or
// leading zeros; false otherwise.
bool ParseReleaseSequence(const std::string& text, long long* sequence);

// [version] sequence of `config`; 0 when none is recorded (or what is recorded is not a sequence).
long long InstalledReleaseSequence(const IniFile& config);

// Records `version` as installed in the configuration in use, with the sequence left beside its
// archive when there is one (that file is then removed). Nothing is written, and true returned, when
// the configuration file does not exist.
bool RecordInstalledRelease(const std::string& version);
