/*
 * Opens a result file in one of three modes, or writes to standard output, and keeps the
 * descriptor. The descriptor is closed only when this object opened it.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fd_write.h"
#include "platform/regular_file.h"

// Descriptor 1 is standard output. owned_ stays false, so neither the destructor nor a later open
// closes it.
OutputFile::OutputFile() : handle_(1) {}

OutputFile::~OutputFile() {
  if (owned_) close(static_cast<int>(handle_));
}

OutputFile::Opened OutputFile::open(const std::string& path, Opening how, std::uint64_t keep_size,
                                    std::string* error) {
  // kNew adds O_EXCL, so the open fails with EEXIST when anything is already at `path`.
  int create = how == Opening::kContinue ? 0 : how == Opening::kReplace ? O_TRUNC : O_EXCL;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | create, 0644);
  // O_EXCL also refuses devices and FIFOs. When the existing path is not a regular file, it is
  // opened again without the create flags so that it can be written to.
  if (fd < 0 && errno == EEXIST && !IsRegularFile(path)) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 && errno == EEXIST) return Opened::kExists;
  if (fd < 0) {
    *error = std::strerror(errno);
    return Opened::kFailed;
  }
  // Cuts the file back to the part already completed. For example, keep_size 100 on a 150-byte
  // file leaves 100 bytes, and writing resumes at byte 100.
  if (how == Opening::kContinue && ftruncate(fd, static_cast<off_t>(keep_size)) != 0) {
    *error = std::strerror(errno);
    close(fd);
    return Opened::kFailed;
  }
  // Writes go after the kept bytes. After O_TRUNC or a new file, the end is byte 0.
  lseek(fd, 0, SEEK_END);
  // The earlier descriptor is closed only once the new one is open, so a failed open keeps writing
  // to the old target.
  if (owned_) close(static_cast<int>(handle_));
  handle_ = fd;
  owned_ = true;
  return Opened::kYes;
}

bool OutputFile::write(const std::string& data) {
  return WriteAllToFd(static_cast<int>(handle_), data.data(), data.size());
}

bool ProgressLineShows() { return isatty(2) == 1; }
