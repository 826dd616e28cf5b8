/*
 * Checks an update archive as a whole, then extracts it. CheckUpdateArchive opens the archive and
 * turns each entry into an ArchiveEntry or a "name: reason" line, using SafeRelativePath for the
 * name and InstallationConflict for what already exists on disk. It also checks duplicates,
 * file-versus-folder clashes, declared sizes and free space. CInfoZip::ExtractAll changes into the
 * target folder, runs that check with "." as both installation and space folder, and writes
 * nothing if anything is refused. Otherwise it reopens the archive and writes each file to a
 * ".update-" temporary in its parent folder, then renames it over the destination. It counts the
 * bytes actually read against the limits.
 */
#include "archive/info_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"

namespace {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Names the updater itself uses inside the installation; an archive may not write there.
constexpr char kReservedPrefix[] = ".update-";

// Accepts 1- to 4-byte sequences by lead-byte pattern; any other lead byte gives extra 9 and
// fails. A sequence cut off by the end of the string also fails.
bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (extra == 9 || i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The entry's name as a relative path with "/" separators, or the reason it is refused. Names that
// are not UTF-8 come from Windows archivers and are in GBK; the file system takes UTF-8.
std::string SafeRelativePath(std::string name, const ArchiveLimits& limits, std::string* reason) {
  // The GBK conversion happens before every later test, so the length limits apply to the UTF-8
  // bytes.
  if (!IsValidUtf8(name)) name = GbkToUtf8(name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Index 1 being ':' catches drive letters such as "C:/x.txt". The check runs after backslashes
  // became slashes, so "\\x" also counts as absolute.
  if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) {
    *reason = "leads outside the installation folder";
    return "";
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      *reason = "control character in the name";
      return "";
    }
  }
  std::string path;
  std::size_t start = 0;
  // Using "<=" lets the last component, and an empty one after a trailing slash, be examined.
  // Empty and "." components are dropped: "./conf\\global.ini-dist" becomes
  // "conf/global.ini-dist", and "a//b" becomes "a/b".
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      *reason = "leads outside the installation folder";
      return "";
    }
    if (part.size() > limits.max_name_bytes) {
      *reason = "name too long";
      return "";
    }
    // Any component starting with ".update-" is refused, so no entry can collide with the
    // temporary names ExtractAll creates.
    if (part.rfind(kReservedPrefix, 0) == 0) {
      *reason = "reserved name";
      return "";
    }
    if (!part.empty() && part != ".") path += (path.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (path.size() > limits.max_path_bytes) {
    *reason = "name too long";
    return "";
  }
  return path;
}

// Whether the installation has something at `path` that the entry cannot take the place of: a file
// or link where the entry needs a folder, or a folder (or link) where the entry is a file.
std::string InstallationConflict(const std::string& install_dir, const ArchiveEntry& entry) {
  // Walks the path prefix by prefix: for "bin/tool" it examines "bin", then "bin/tool". Only the
  // last prefix may be a file, and only when the entry is not a folder.
  for (std::size_t pos = entry.path.find('/'); ; pos = entry.path.find('/', pos + 1)) {
    bool last = pos == std::string::npos;
    std::string full = install_dir + "/" + entry.path.substr(0, pos);
    struct stat info {};
    // lstat does not follow links, so a link at any level is reported, not passed through.
    if (lstat(full.c_str(), &info) != 0) return "";  // nothing there yet: no conflict below
    bool wants_folder = !last || entry.folder;
    if (S_ISLNK(info.st_mode)) return "a link is in the way in the installation";
    if (wants_folder && !S_ISDIR(info.st_mode)) return "a file is in the way of a folder";
    if (!wants_folder && !S_ISREG(info.st_mode)) return "would replace a folder";
    if (last) return "";
  }
}

// Creates every folder of `path` (relative to the current folder).
bool MakeFolders(const std::string& path, const FileOperationHook& hook) {
  // Same prefix walk as InstallationConflict, relative to the current folder. The hook runs only
  // when a folder must be created, and its errno fails the call.
  for (std::size_t pos = path.find('/'); ; pos = path.find('/', pos + 1)) {
    std::string folder = path.substr(0, pos);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
      if (int injected = hook ? hook() : 0) {
        errno = injected;
        return false;
      }
      // EEXIST is tolerated and the lstat after it decides. Whatever is found must be a real
      // folder, otherwise ENOTDIR.
      if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
      if (lstat(folder.c_str(), &info) != 0) return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (pos == std::string::npos) return true;
  }
}

// "a/b/c" gives "a/b"; a name without a slash gives "", meaning the current folder.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Restores the current folder when the extraction ends, however it ends.
class CurrentFolderGuard {
 public:
  // If "." cannot be opened, saved_ is -1 and the destructor restores nothing.
  CurrentFolderGuard() : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~CurrentFolderGuard() {
    if (saved_ >= 0) {
      if (fchdir(saved_) != 0) std::perror("update: cannot restore the current folder");
      close(saved_);
    }
  }
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

 private:
  int saved_;
};

std::unique_ptr<zip_t, ZipCloser> OpenArchive(const std::string& path, int* error,
                                              std::string* message) {
  *error = 0;
  // ZIP_CHECKCONS asks libzip for consistency checks on the archive's directory when opening. On
  // failure the numeric code is turned into text for the caller.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, error));
  if (!archive) {
    zip_error_t failure;
    zip_error_init_with_code(&failure, *error);
    *message = path + ": " + zip_error_strerror(&failure);
    zip_error_fini(&failure);
  }
  return archive;
}

}  // namespace

ArchiveCheck CheckUpdateArchive(const std::string& archive_path, const std::string& install_dir,
                                const std::string& space_dir, const ArchiveLimits& limits) {
  ArchiveCheck check;
  std::unique_ptr<zip_t, ZipCloser> archive =
      OpenArchive(archive_path, &check.open_error, &check.open_message);
  if (!archive) return check;
  check.opened = true;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // A negative count (libzip failure) is refused the same way as too many entries, and no entry is
  // examined.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    check.refused.push_back(archive_path + ": too many entries (" + std::to_string(count) + ")");
    return check;
  }
  std::map<std::string, std::string> seen;  // path -> first name giving it
  std::set<std::string> folders_needed;     // every parent folder of an entry
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW gives the stored bytes unconverted, so SafeRelativePath can tell UTF-8 from
    // GBK itself. A missing name is reported as "#index".
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    std::string name = raw ? raw : "#" + std::to_string(i);
    auto refuse = [&](const std::string& reason) { check.refused.push_back(name + ": " + reason); };
    if (raw == nullptr) {
      refuse(zip_strerror(archive.get()));
      continue;
    }
    std::string reason;
    ArchiveEntry entry;
    entry.index = i;
    entry.path = SafeRelativePath(name, limits, &reason);
    if (!reason.empty()) {
      refuse(reason);
      continue;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes);
    // Only Unix-made entries carry a mode, in the upper 16 bits of the external attributes. For
    // others the type is 0, and file or folder is decided by a trailing separator.
    mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    mode_t type = unix_mode & S_IFMT;
    if (type == S_IFLNK) {
      refuse("symbolic link");
      continue;
    }
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
      refuse("not a file or folder");
      continue;
    }
    entry.folder = name.back() == '/' || name.back() == '\\' || type == S_IFDIR;
    // A path left empty after normalizing, such as "./", is the installation folder itself and is
    // skipped silently. A non-folder such as "." is refused.
    if (entry.path.empty()) {
      if (!entry.folder) refuse("empty name");
      continue;  // the installation folder itself
    }
    // Recorded permissions, always readable and never writable by others or set-id: the web server
    // and every user of the installation read these files.
    entry.mode = (unix_mode & 0777) ? ((unix_mode & 0755) | 0644) : 0;
    zip_stat_t stat;
    if (!entry.folder) {
      if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        refuse("size unknown");
        continue;
      }
      entry.size = stat.size;
      if (entry.size > limits.max_entry_bytes) {
        refuse("too large (" + std::to_string(entry.size) + " bytes)");
        continue;
      }
    }
    // Keyed by the normalized path, so "a\\b", "./a/b" and "a/b" count as the same entry. The
    // first name is kept for messages.
    auto [at, inserted] = seen.emplace(entry.path, name);
    if (!inserted) {
      refuse("same name as " + at->second);
      continue;
    }
    // Every proper prefix is recorded so that the loop after this one can find a file entry that
    // others need as a folder.
    for (std::size_t pos = entry.path.find('/'); pos != std::string::npos;
         pos = entry.path.find('/', pos + 1))
      folders_needed.insert(entry.path.substr(0, pos));
    if (!install_dir.empty()) {
      std::string conflict = InstallationConflict(install_dir, entry);
      if (!conflict.empty()) {
        refuse(conflict);
        continue;
      }
    }
    // Only entries that passed every rule add to the total, and folders add their size of 0.
    check.total_bytes += entry.size;
    check.entries.push_back(entry);
  }
  // A file entry whose name another entry uses as a folder.
  for (const ArchiveEntry& entry : check.entries) {
    if (!entry.folder && folders_needed.count(entry.path))
      check.refused.push_back(seen[entry.path] + ": a file where the archive needs a folder");
  }
  if (check.total_bytes > limits.max_total_bytes) {
    check.refused.push_back(archive_path + ": unpacks to " + std::to_string(check.total_bytes) +
                            " bytes, more than " + std::to_string(limits.max_total_bytes));
  }
  struct statvfs disk {};
  if (!space_dir.empty() && statvfs(space_dir.c_str(), &disk) == 0) {
    std::uint64_t free_bytes = std::uint64_t{disk.f_bavail} * disk.f_frsize;
    // The space check uses declared sizes plus spare_disk_bytes. A failing statvfs skips it.
    if (free_bytes < check.total_bytes + limits.spare_disk_bytes) {
      check.refused.push_back(space_dir + ": not enough free disk space (" +
                              std::to_string(check.total_bytes) + " bytes needed, " +
                              std::to_string(free_bytes) + " free)");
    }
  }
  return check;
}

std::string RefusedList(const ArchiveCheck& check) {
  std::string text;
  for (const std::string& line : check.refused) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string FormatUnzipError(const UnzipReport& report) {
  // snprintf already cuts the text to 1023 bytes. GbkTruncate is then given the same limit.
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "Zip error %d:\n%s", report.error_code,
                report.message.c_str());
  return std::string(GbkTruncate(buffer, sizeof buffer - 1));
}

CInfoZip::CInfoZip(UnzipCallback callback) : callback_(std::move(callback)) {}

bool CInfoZip::PrepareUnzip() {
  prepared_ = true;
  return true;
}

void CInfoZip::Report(int code, const std::string& message) {
  // The count rises even when no callback is set, so reported_errors() counts every failure.
  ++reported_errors_;
  if (callback_) callback_(UnzipReport{code, message});
}

bool CInfoZip::ExtractAll(const std::string& archive_path, const std::string& target) {
  CurrentFolderGuard restore_current_folder;
  if (chdir(target.c_str()) != 0) {
    Report(kUnzipTargetMissing, target + ": " + std::strerror(errno));
    return true;
  }
  // install_dir and space_dir are "." because the process is now inside the target folder.
  ArchiveCheck check = CheckUpdateArchive(archive_path, ".", ".", limits_);
  if (!check.opened) {
    Report(check.open_error, check.open_message);
    return true;
  }
  // Any refusal stops everything before the first write, including the good entries.
  if (!check.refused.empty()) {  // nothing is written; every refused name in one report
    Report(kUnzipRefused, RefusedList(check));
    return true;
  }
  int open_error = 0;
  std::string open_message;
  // The check's archive handle was closed when CheckUpdateArchive returned, so the archive is
  // opened again for reading. Entry indices stay valid only if the file is unchanged in between.
  std::unique_ptr<zip_t, ZipCloser> archive = OpenArchive(archive_path, &open_error, &open_message);
  if (!archive) {
    Report(open_error, open_message);
    return true;
  }

  // Wraps the hook for the file steps (create, rename). A nonzero hook result becomes errno and
  // makes the step fail.
  auto step = [&]() {
    int injected = hook_ ? hook_() : 0;
    if (injected != 0) errno = injected;
    return injected == 0;
  };
  std::vector<char> buffer(65536);
  std::uint64_t written_total = 0;
  for (const ArchiveEntry& item : check.entries) {
    const std::string& path = item.path;
    const std::string name = path;
    if (item.folder) {
      if (!MakeFolders(path, hook_)) {
        Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
        return true;
      }
      continue;
    }
    std::string parent = ParentOf(path);
    // Parent folders of a file are created even when the archive has no folder entry for them, as
    // happens with "conf/global.ini-dist".
    if (!parent.empty() && !MakeFolders(parent, hook_)) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      return true;
    }
    // Permissions: those the archive records, else those of the file being replaced, else rw-r--r--.
    mode_t mode = 0644;
    struct stat existing {};
    if (item.mode != 0) {
      mode = item.mode;
    } else if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      mode = existing.st_mode & 0777;
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), item.index, 0));
    if (!entry) {
      Report(zip_error_code_zip(zip_get_error(archive.get())), name + ": " + zip_strerror(archive.get()));
      return true;
    }
    // The temporary sits in the destination's own folder so the rename stays on one file system
    // and replaces the old file in one step. A failure therefore leaves the old file whole.
    std::string temp = (parent.empty() ? "" : parent + "/") + ".update-XXXXXX";
    int fd = step() ? mkstemp(temp.data()) : -1;
    if (fd < 0) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      return true;
    }
    bool ok = true;
    std::uint64_t written = 0;
    for (;;) {
      zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      // A read error, including the checksum mismatch the tests rely on for a corrupted body,
      // abandons this entry and the rest.
      if (n < 0) {
        zip_error_t* error = zip_file_get_error(entry.get());
        Report(zip_error_code_zip(error), name + ": " + zip_error_strerror(error));
        ok = false;
        break;
      }
      // The bytes that actually come out count, whatever the archive declared.
      written += static_cast<std::uint64_t>(n);
      written_total += static_cast<std::uint64_t>(n);
      // Stops as soon as an entry yields more than its declared size, or the run exceeds
      // max_total_bytes. The declared sizes checked earlier cannot be relied on alone.
      if (written > item.size || written_total > limits_.max_total_bytes) {
        Report(kUnzipTooLarge, name + ": unpacks to more bytes than declared");
        ok = false;
        break;
      }
      const char* data = buffer.data();
      // Loops over short writes and retries on EINTR.
      while (n > 0) {
        ssize_t done = write(fd, data, static_cast<size_t>(n));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
          Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
          ok = false;
          break;
        }
        data += done;
        n -= done;
      }
      if (!ok) break;
    }
    // mkstemp creates the file readable and writable by the owner only, so the chosen mode is set
    // before the file becomes visible under its real name.
    if (ok && fchmod(fd, mode) != 0) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      ok = false;
    }
    close(fd);
    if (ok && (!step() || std::rename(temp.c_str(), path.c_str()) != 0)) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      ok = false;
    }
    // The temporary is removed on any failure. Entries renamed earlier in this run remain.
    if (!ok) {
      unlink(temp.c_str());
      return true;
    }
  }
  return true;
}
