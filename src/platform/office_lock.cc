/*
 * Finds the lock file beside a document, parses its escaped comma-separated fields, and deletes it
 * only when it came from this host and no office on the same profile was already running when it
 * was written. Both sides are compared as profile folders: the lock's profile URL goes through
 * OfficeProfileFromUrl, and each running office's profile comes from OfficeProfileOf.
 */
#include "platform/office_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/file_name_text.h"
#include "platform/office_profile.h"
#include "platform/process.h"

namespace {

// A lock file is one short line.
constexpr std::streamsize kMaxLockSize = 4096;

std::string HostName() {
  char name[256] = {};
  // The zeroed buffer and the size minus one keep a truncated name NUL-terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string OfficeLockPath(const std::string& document) {
  size_t slash = document.rfind('/');
  std::string folder = slash == std::string::npos ? "" : document.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
  // "/a/b/1.docx" gives "/a/b/.~lock.1.docx#"; a bare "1.docx" gives ".~lock.1.docx#".
  return folder + ".~lock." + name + "#";
}

bool ReadOfficeLock(const std::string& lock_path, OfficeLockOwner* owner) {
  struct stat st;
  if (stat(lock_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxLockSize) return false;
  std::ifstream in(lock_path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields(1);
  bool ended = false;
  for (size_t i = 0; i < text.size() && !ended; ++i) {
    char c = text[i];
    // A backslash takes the next character literally, so "Li\, Ming" stays one field; reading
    // stops at the first unescaped ';' and ignores anything after it.
    if (c == '\\' && i + 1 < text.size()) {
      fields.back() += text[++i];
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == ';') {
      ended = true;
    } else {
      fields.back() += c;
    }
  }
  // Fields are author, user, host, time and profile URL, so "a,b,c;" with three fields is
  // rejected.
  if (!ended || fields.size() < 5) return false;
  if (owner) *owner = OfficeLockOwner{fields[1], fields[2], fields[4]};
  return true;
}

bool RemoveStaleOfficeLock(const std::string& document) {
  std::string lock = OfficeLockPath(document);
  OfficeLockOwner owner;
  if (!ReadOfficeLock(lock, &owner) || owner.host != HostName()) return false;
  struct stat st;
  if (stat(lock.c_str(), &st) != 0) return false;
  // The modification time with its fraction, so a write and a start in the same second still
  // compare in order.
  const double written = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  const std::string profile = OfficeProfileFromUrl(owner.profile_url);
  for (const ProcessInfo& p : ListProcesses()) {
    // An office that started after the lock was written cannot have written it. An unknown start
    // time counts as early: such an office may hold the document.
    if (IsOfficeProcess(p) && OfficeProfileOf(p) == profile && p.started <= written) return false;
  }
  return unlink(lock.c_str()) == 0;
}
