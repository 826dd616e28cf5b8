/*
 * Opens a zip archive either from a path or from a private copy of in-memory bytes, checks its
 * entry count once at open, then answers whether a part exists and reads parts by name under a
 * size cap. Every failure becomes an AutomationError. The object owns the archive handle and
 * closes it with zip_discard, which writes nothing back. With OpenBuffer, the zip source reads
 * straight from buffer_'s storage.
 */
#include "ooxml/zip_package.h"

#include <zip.h>

#include <cstdio>
#include <utility>

#include "common/automation_error.h"

ZipPackage ZipPackage::OpenFile(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) throw AutomationError("the document cannot be opened as a package: " + path);
  ZipPackage package;
  package.archive_ = archive;
  package.checkEntries();
  return package;
}

ZipPackage ZipPackage::OpenBuffer(std::string_view data) {
  ZipPackage package;
  package.buffer_.assign(data);
  // The error record is initialised before either libzip call that may fill it, and finalised on
  // every path.
  zip_error_t error;
  zip_error_init(&error);
  // Flag 0 means the source does not free the data when it is closed; buffer_ owns it.
  zip_source_t* source =
      zip_source_buffer_create(package.buffer_.data(), package.buffer_.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    throw AutomationError("the document cannot be opened as a package");
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  // When opening fails, the source still belongs to the caller, so it is freed here.
  if (!archive) {
    zip_source_free(source);
    throw AutomationError("the document cannot be opened as a package");
  }
  package.archive_ = archive;
  package.checkEntries();
  return package;
}

ZipPackage::ZipPackage(ZipPackage&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), buffer_(std::move(other.buffer_)) {}

ZipPackage& ZipPackage::operator=(ZipPackage&& other) noexcept {
  // This guards self-move, which would otherwise discard the very archive it then takes. Any
  // archive held before the move is discarded first.
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

void ZipPackage::checkEntries() {
  zip_int64_t entries = zip_get_num_entries(archive_, 0);
  // A negative count is libzip's error result. Either case rejects the package, so 10001 entries
  // throws.
  if (entries < 0 || entries > kMaxPackageEntries)
    throw AutomationError("the document package has too many parts");
}

bool ZipPackage::has(const std::string& name) const {
  return zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

std::string ZipPackage::read(const std::string& name, std::size_t limit) const {
  zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) throw AutomationError("the document has no part " + name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // If stat fails, both early checks are skipped; the read loop's own limit still applies.
  if (zip_stat_index(archive_, index, 0, &stat) == 0) {
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
      throw AutomationError("the document part is encrypted: " + name);
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit)
      throw AutomationError("the document part is too large: " + name);
  }
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) throw AutomationError("the document part cannot be read: " + name);
  // The recorded size is not trusted: read in chunks and stop beyond the limit.
  std::string out;
  // Space is reserved only for a recorded size that passed the limit, so a forged size cannot
  // force a huge allocation.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size <= limit) out.reserve(static_cast<std::size_t>(stat.size));
  char chunk[64 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
    if (n < 0) {
      zip_fclose(file);
      throw AutomationError("the document part is damaged: " + name);
    }
    if (n == 0) break;
    // For example, with the default 64 MiB limit and the output 10 bytes short of it, the next 64
    // KiB chunk throws instead of growing past the cap.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      zip_fclose(file);
      throw AutomationError("the document part is too large: " + name);
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  // A nonzero result from closing is treated as damage, even after every chunk was read.
  if (zip_fclose(file) != 0) throw AutomationError("the document part is damaged: " + name);
  return out;
}

bool LooksLikeZipFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char magic[4] = {0, 0, 0, 0};
  std::size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  // Files shorter than four bytes fail; only the local file header signature "PK\3\4" counts.
  return n == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4;
}
