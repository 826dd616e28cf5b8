#include "platform/ini_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/file_system.h"
#include "platform/regular_file.h"

namespace {

// Configuration and criteria files are small; a larger file is read only up to this size, so a
// hostile or damaged file cannot exhaust memory, and is never rewritten (that would lose its tail).
constexpr size_t kMaxIniBytes = 16u << 20;

// The last file read by the profile functions and its snapshot, so that reading hundreds of keys of
// one configuration file parses it once instead of once per key. The snapshot is reused without
// reading when the file's identity, size and times are those of the read and its modification time
// lay well before that read (a later change would then show a newer time, as git's index trusts only
// such "non-racy" entries); otherwise the file is read again and the snapshot reused only if its
// bytes are unchanged.
struct ParsedFile {
  IniSnapshot snapshot;
  FileStamp stamp;
  std::int64_t read_at_ns = 0;
};

std::int64_t Seconds(std::int64_t ns) { return ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000); }

// The value of [section] key, or false when the file, section or key is absent.
bool FindValue(const std::string& path, const char* section, const char* key, std::string* value) {
  thread_local ParsedFile last;
  FileStamp stamp;
  bool trusted = last.snapshot.exists() && last.snapshot.path() == path && ReadFileStamp(path, &stamp) &&
                 stamp.regular && stamp == last.stamp &&
                 Seconds(std::max(stamp.modified_ns, stamp.changed_ns)) + 2 <= Seconds(last.read_at_ns);
  if (!trusted) {
    FileStamp before;
    bool known = ReadFileStamp(path, &before);
    std::int64_t now = WallClockNanoseconds();
    std::string data;
    if (!ReadIniFileBytes(path, &data)) return false;
    if (!last.snapshot.exists() || last.snapshot.path() != path || last.snapshot.bytes() != data)
      last.snapshot = IniSnapshot::FromBytes(path, std::move(data));
    last.stamp = known ? before : FileStamp{};
    last.read_at_ns = now;
  }
  std::string_view found;
  if (!last.snapshot.find(section ? section : "", key ? key : "", &found)) return false;
  *value = std::string(found);
  return true;
}

// The file a write to `path` replaces: a symbolic link is written through.
std::string WriteTarget(const std::string& path) {
  std::string target = RealPath(path);
  return target.empty() ? path : target;
}

}  // namespace

bool ReadIniFileBytes(const std::string& path, std::string* data) {
  return ReadRegularFile(path, kMaxIniBytes, data);
}

int ProfileReadString(const std::string& path, const char* section, const char* key, const char* fallback,
                      char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string value;
  if (!FindValue(path, section, key, &value)) value = fallback ? fallback : "";
  size_t n = value.size() < static_cast<size_t>(size - 1) ? value.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int ProfileReadInt(const std::string& path, const char* section, const char* key, int fallback) {
  std::string value;
  if (!FindValue(path, section, key, &value)) return fallback;
  return ParseProfileInt(value, fallback);
}

bool ProfileWriteString(const std::string& path, const char* section, const char* key, const std::string& value) {
  std::string target = WriteTarget(path);
  // An exclusive lock on "<file>.lock" beside the file for the read-modify-write, so that writers in
  // other processes (another shell, the updater, a tool) wait instead of each replacing the file with
  // its own copy and losing the other's key. The rename keeps readers safe without it. The lock file
  // is left in place: removing it would let two writers lock different files.
  FileLock lock(target + ".lock");
  std::string data;
  bool complete = true;
  FileStamp stamp;
  if (ReadFileStamp(target, &stamp) && !ReadRegularFile(target, kMaxIniBytes, &data, &complete)) return false;
  if (!complete) return false;
  return ReplaceFileAtomically(target, IniWithValue(data, section, key, value));
}

IniFile::IniFile() { locateConfiguration(); }

IniFile::IniFile(const std::string& path) {
  if (path.empty()) {
    locateConfiguration();
  } else {
    path_ = path;
  }
}

void IniFile::locateConfiguration() {
  folder_ = InstallDir();
  path_ = folder_ + "/conf/global.ini";
  status_ = kConfigFound;
  if (!PathExists(path_)) {
    path_ = folder_ + "/conf/global.ini-dist";
    status_ = kConfigDistFallback;
    if (!PathExists(path_)) status_ = kConfigMissing;
  }
}

bool IniFile::exists() const {
  FileStamp stamp;
  return !path_.empty() && ReadFileStamp(path_, &stamp);
}

int IniFile::readString(const char* section, const char* key, char* buffer, int size) const {
  if (!exists()) return 0;
  return ProfileReadString(path_, section, key, "", buffer, size);
}

int IniFile::readInt(const char* section, const char* key, int* out) const {
  if (!exists()) return 0;
  *out = ProfileReadInt(path_, section, key, INI_ABSENT);
  return 1;
}

int IniFile::writeInt(const char* section, const char* key, int value) {
  if (!exists()) return 0;
  ProfileWriteString(path_, section, key, std::to_string(value));  // failures are not reported
  return 1;
}

int IniFile::writeVersion(const std::string& text) {
  if (!exists()) return 0;
  ProfileWriteString(path_, "version", "version", text);
  return 1;
}

// The two conveniences go straight to the reader: a missing file reads as "" and as `fallback`
// there too, so the existence test of readString and readInt would only cost a second lookup.
std::string IniFile::readText(const char* section, const char* key, int size) const {
  std::string buffer(static_cast<size_t>(size > 0 ? size : 1), '\0');
  int n = path_.empty() ? 0 : ProfileReadString(path_, section, key, "", buffer.data(), size);
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

int IniFile::readIntOr(const char* section, const char* key, int fallback) const {
  if (path_.empty()) return fallback;
  return ProfileReadInt(path_, section, key, fallback);
}
