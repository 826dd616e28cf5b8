/*
 * Unpacks a zip archive into a target folder with libzip, reporting each failure through a
 * callback and going on with the next entry. ExtractAll enters the target for the call, with a
 * guard restoring the previous folder. It then checks the announced sizes against a limit before
 * anything is written. Each entry's raw name becomes a relative path through SafeRelativePath,
 * links are refused, and folders are made by MakeFolders. Files are streamed into a temporary file
 * beside their destination, given their mode and renamed into place. FormatUnzipError renders one
 * report as the text the user sees.
 */
#include "updater/info_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/text.h"

namespace {

// zip_discard closes the read-only archive without writing anything back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // extra is the number of continuation bytes the lead byte announces: 0xxxxxxx gives 0,
    // 110xxxxx 1, 1110xxxx 2, 11110xxx 3; any other lead, such as a stray 10xxxxxx, gets 9 as the
    // invalid marker.
    std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // This rejects a sequence cut off at the end: for "a\xC3", i is 1 and extra is 1, and 2 >= 2
    // returns false.
    if (extra == 9 || i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The entry's name as a relative path with "/" separators, or empty when it would lead outside the
// target folder. Names that are not UTF-8 come from Windows archivers and are in GBK; the file
// system takes UTF-8.
std::string SafeRelativePath(std::string name, bool* unsafe) {
  *unsafe = false;
  if (!IsValidUtf8(name)) name = GbkToUtf8(name);
  for (char& c : name) {
    // Backslashes become separators first, so "..\x" is caught as a ".." part just like "../x".
    if (c == '\\') c = '/';
  }
  // An empty name, a leading slash or a second character of ':' (as in "C:") marks the entry
  // unsafe.
  if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) {
    *unsafe = true;
    return "";
  }
  std::string path;
  std::size_t start = 0;
  // Using <= lets the loop visit the part after a trailing slash, which is empty and skipped;
  // "a//./b/" yields "a/b".
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      *unsafe = true;
      return "";
    }
    if (!part.empty() && part != ".") path += (path.empty() ? "" : "/") + part;
    start = end + 1;
  }
  // A name made only of "." and empty parts, such as "./", returns empty without being unsafe;
  // ExtractAll skips it as the target folder itself.
  return path;
}

// Creates every folder of `path` (relative to the current folder).
bool MakeFolders(const std::string& path) {
  // Makes each prefix that ends before a slash, then the whole path: "a/b/c" makes "a", "a/b" and
  // then "a/b/c".
  for (std::size_t pos = path.find('/'); ; pos = path.find('/', pos + 1)) {
    std::string folder = path.substr(0, pos);
    // An existing folder is accepted; the stat check then rejects a prefix that exists as
    // something other than a folder.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (pos == std::string::npos) return true;
  }
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A path without a slash lies directly in the target, so its parent is empty.
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Restores the current folder when the extraction ends, however it ends.
class CurrentFolderGuard {
 public:
  // If "." cannot be opened, saved_ is negative and nothing is restored.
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

}  // namespace

std::string FormatUnzipError(const UnzipReport& report) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "Zip error %d:\n%s", report.error_code,
                report.message.c_str());
  // The buffer caps the text at 1023 bytes; a longer message loses its end.
  return std::string(GbkTruncate(buffer, sizeof buffer - 1));
}

CInfoZip::CInfoZip(UnzipCallback callback) : callback_(std::move(callback)) {}

bool CInfoZip::PrepareUnzip() {
  // Only records the call; with libzip linked in, there is nothing to load, so it returns true.
  prepared_ = true;
  return true;
}

void CInfoZip::Report(int code, const std::string& message) {
  // Every failure is counted, even when no callback is set.
  ++reported_errors_;
  if (callback_) callback_(UnzipReport{code, message});
}

bool CInfoZip::ExtractAll(const std::string& archive_path, const std::string& target) {
  // Declared first so that the previous folder is restored on every return below.
  CurrentFolderGuard restore_current_folder;
  if (chdir(target.c_str()) != 0) {
    Report(kUnzipTargetMissing, target + ": " + std::strerror(errno));
    // Even here the result is true; callers learn of failures only through the callback and
    // reported_errors().
    return true;
  }
  int open_error = 0;
  // The archive is opened after the chdir, so a relative archive_path resolves against the target,
  // not the caller's folder.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    // The open error code becomes text through a temporary zip_error_t, which is finalized right
    // after.
    Report(open_error, archive_path + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return true;
  }
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);

  // The sizes the archive announces are checked before anything is written.
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // Entries with an unknown size add nothing to the total. With the default limit of 8 GiB, two
    // entries of 5 GiB each are refused before any file is written.
    if (zip_stat_index(archive.get(), i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
      total += stat.size;
  }
  if (total > max_total_bytes_) {
    Report(kUnzipTooLarge, archive_path + ": unpacks to " + std::to_string(total) + " bytes");
    return true;
  }

  std::vector<char> buffer(65536);
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW gives the name bytes as stored, so SafeRelativePath can choose between UTF-8
    // and GBK itself.
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
      Report(zip_error_code_zip(zip_get_error(archive.get())), zip_strerror(archive.get()));
      continue;
    }
    std::string name = raw;
    bool unsafe = false;
    std::string path = SafeRelativePath(name, &unsafe);
    if (unsafe) {
      Report(kUnzipUnsafePath, name + ": refused, leads outside the installation folder");
      continue;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes);
    // Only entries made on Unix carry a mode, in the upper 16 bits of the external attributes;
    // other entries get 0, which is neither a link nor a folder.
    mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    if (S_ISLNK(unix_mode)) {
      Report(kUnzipSymbolicLink, name + ": refused, symbolic link");
      continue;
    }
    if (path.empty()) continue;  // the folder itself
    // A trailing '/' or '\' in the raw name, or a Unix folder mode, marks a folder.
    bool is_folder = name.back() == '/' || name.back() == '\\' || S_ISDIR(unix_mode);
    if (is_folder) {
      if (!MakeFolders(path)) Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      continue;
    }
    std::string parent = ParentOf(path);
    if (!parent.empty() && !MakeFolders(parent)) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      continue;
    }

    // Permissions: those the archive records (always readable, never writable by others: the web
    // server and every user of the installation read these files), else those of the file being
    // replaced, else rw-r--r--.
    mode_t mode = 0644;
    struct stat existing {};
    if (unix_mode & 0777) {
      // Recorded bits are limited to 0755 and 0644 is added: 0700 becomes 0744, 0600 becomes 0644,
      // and 0777 becomes 0755.
      mode = (unix_mode & 0755) | 0644;
    } else if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      // The permission bits of the file being replaced are carried over as they are.
      mode = existing.st_mode & 0777;
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), i, 0));
    if (!entry) {
      Report(zip_error_code_zip(zip_get_error(archive.get())), name + ": " + zip_strerror(archive.get()));
      continue;
    }
    // The temporary file lies in the destination's own folder, so the rename below stays within
    // one file system and replaces the file in one step.
    std::string temp = (parent.empty() ? "" : parent + "/") + ".update-XXXXXX";
    // mkstemp fills in the XXXXXX in temp's buffer, so temp then holds the real name used by
    // rename and unlink.
    int fd = mkstemp(temp.data());
    if (fd < 0) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      continue;
    }
    bool ok = true;
    std::string failure;
    for (;;) {
      zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        zip_error_t* error = zip_file_get_error(entry.get());
        Report(zip_error_code_zip(error), name + ": " + zip_error_strerror(error));
        ok = false;
        break;
      }
      const char* data = buffer.data();
      while (n > 0) {
        ssize_t written = write(fd, data, static_cast<size_t>(n));
        // A write interrupted by a signal is retried with the same data.
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes also counts as a failure, so the loop cannot spin without
        // progress.
        if (written <= 0) {
          Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
          ok = false;
          break;
        }
        data += written;
        n -= written;
      }
      if (!ok) break;
    }
    // fchmod sets the mode exactly, replacing mkstemp's owner-only mode regardless of the umask.
    if (ok && fchmod(fd, mode) != 0) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      ok = false;
    }
    close(fd);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
      Report(kUnzipWriteFailed, name + ": " + std::strerror(errno));
      ok = false;
    }
    // After any failure the temporary file is removed, and the file it would have replaced is left
    // as it was.
    if (!ok) unlink(temp.c_str());
  }
  // A failing entry never stops the loop, so every entry is tried.
  return true;
}
