/*
 * Opens an Office Open XML package with libzip, from a file or from a copied buffer, and answers
 * lookups of its parts, relationships and content types. Before libzip sees the archive,
 * CheckDirectoryExtent reads the end record itself through a ReadAt callback and refuses entry
 * counts or directory sizes over the caps. After opening, indexNames maps each lower-cased entry
 * name to its first index. locate uses that map for hasPart and readPart, and readXml,
 * relationships and contentType build on readPart. Relationship lists and the content-types
 * document are parsed on first request and kept in mutable members, so const calls fill them.
 */
#include "ooxml/package.h"

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "common/automation_error.h"
#include "ooxml/deflated_entry.h"
#include "platform/file_system.h"
#include "platform/password_protection.h"
#include "platform/read_whole.h"
#include "platform/regular_file.h"

namespace {

// --- The end-of-central-directory record, read before libzip sees the archive ---
// libzip reads and indexes the whole central directory when it opens an archive (200,000 entries
// took seconds and tens of MiB); the record at the end of the file says how large it is.

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
// The fixed part of the end record is 22 bytes and its comment at most 65,535, so the record
// starts within the last 65,557 bytes of any archive that has one.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;

// Unsigned little-endian value of `bytes` bytes at `p` (at most 8), built from the last byte down:
// the bytes 0x50 0x4b read with 2 give 0x4b50.
std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads `size` bytes at `offset`; fewer when the data ends first.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t size)>;

struct DirectoryExtent {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// The counts of the last end record in the file (and of its ZIP64 record when the file has one);
// false when there is no end record, which libzip then reports as not a zip archive.
bool ReadDirectoryExtent(std::uint64_t file_size, const ReadAt& read_at, DirectoryExtent* out) {
  if (file_size < kEndRecordBytes) return false;
  // A 1,000-byte file is read whole from offset 0, while a 1 MiB file gives only its last 65,557
  // bytes.
  std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndRecordBytes + kMaxCommentBytes));
  std::uint64_t tail_start = file_size - tail_size;
  std::string tail = read_at(tail_start, tail_size);
  if (tail.size() != tail_size) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  // Scans backward, first testing tail_size - 22, the last offset where a whole record fits, so
  // the record nearest the end of the file is the one used.
  for (std::size_t at = tail_size - kEndRecordBytes + 1; at-- > 0;) {
    if (Le(t + at, 4) != kEndOfDirectory) continue;
    // This takes the entries on this disk (offset 8) and in total (offset 10), and the larger of
    // the two is checked, so neither field can hide a large count.
    out->entries = std::max(Le(t + at + 8, 2), Le(t + at + 10, 2));
    out->bytes = Le(t + at + 12, 4);
    // A ZIP64 archive keeps its real counts in a second record, found through a locator just
    // before this one.
    std::uint64_t record = tail_start + at;
    // The ZIP64 locator is 20 bytes and must end where this record starts, so a record less than
    // 20 bytes from the file's start cannot have one.
    if (record >= 20) {
      std::string locator = read_at(record - 20, 20);
      const auto* l = reinterpret_cast<const unsigned char*>(locator.data());
      if (locator.size() == 20 && Le(l, 4) == kZip64Locator) {
        // The locator's 8-byte field at offset 8 gives the file offset of the 56-byte ZIP64
        // record; a short read or another signature leaves the 16- and 32-bit values in place.
        std::string z64 = read_at(Le(l + 8, 8), 56);
        const auto* z = reinterpret_cast<const unsigned char*>(z64.data());
        if (z64.size() == 56 && Le(z, 4) == kZip64EndOfDirectory) {
          // The 8-byte counts at offsets 24 and 32 and the size at 40 replace the end record's,
          // which then may hold only the placeholders 0xFFFF and 0xFFFFFFFF.
          out->entries = std::max(Le(z + 24, 8), Le(z + 32, 8));
          out->bytes = Le(z + 40, 8);
        }
      }
    }
    return true;
  }
  return false;
}

// Throws only on claims over kMaxPackageEntries or kMaxCentralDirectoryBytes; with no end record
// it returns quietly and zip_open reports the error.
void CheckDirectoryExtent(std::uint64_t file_size, const ReadAt& read_at) {
  DirectoryExtent extent;
  if (!ReadDirectoryExtent(file_size, read_at, &extent)) return;
  if (extent.entries > kMaxPackageEntries)
    throw AutomationError("the package has too many parts (" + std::to_string(extent.entries) + "; at most " +
                          std::to_string(kMaxPackageEntries) + ")");
  if (extent.bytes > kMaxCentralDirectoryBytes) throw AutomationError("the package's directory is too large");
}

// Only A to Z change; other bytes, UTF-8 sequences included, are kept, so names differing in
// non-ASCII case stay distinct.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view WithoutLeadingSlash(std::string_view name) {
  return !name.empty() && name.front() == '/' ? name.substr(1) : name;
}

// "xl/worksheets/_rels/sheet1.xml.rels" for "xl/worksheets/sheet1.xml"; "_rels/.rels" for "".
std::string RelationshipsPartOf(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

bool EndsWithType(std::string_view type, std::string_view suffix) {
  return type.size() > suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         type[type.size() - suffix.size() - 1] == '/';
}

// Returned by reference when a source has no relationships part, so that answer needs no cache
// entry.
const std::vector<PackageRelationship> kNoRelationships;

}  // namespace

std::string ResolvePartTarget(std::string_view source, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = target.substr(1);
  } else {
    std::size_t slash = source.rfind('/');
    path = std::string(slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1));
    path += target;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = path;
  while (true) {
    std::size_t next = rest.find('/');
    std::string_view piece = rest.substr(0, next);
    // ".." drops the previous piece and is ignored at the root: "xl/a.xml" with "../../../b.xml"
    // joins to "xl/../../../b.xml", where xl is popped, the other two steps are ignored, and
    // "b.xml" remains.
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  std::string out;
  for (std::string_view piece : pieces) {
    if (!out.empty()) out += '/';
    out += piece;
  }
  return out;
}

// The file is opened in its own block, so RegularFile's lifetime ends before libzip opens the path
// itself.
OpcPackage OpcPackage::OpenFile(const std::string& path) {
  {
    RegularFile file(path);
    if (!file.isOpen()) {
      if (PathExists(path) && !IsRegularFile(path))
        throw AutomationError("the package cannot be opened: " + path + " is not a regular file");
      throw AutomationError("the package cannot be opened: " + path);
    }
    // The callback fills a zeroed string and shrinks it to the count readAt returns, so a read
    // past the end gives fewer bytes, as ReadAt promises.
    CheckDirectoryExtent(file.size(), [&file](std::uint64_t offset, std::size_t size) {
      std::string data(size, '\0');
      data.resize(file.readAt(offset, size, data.data()));
      return data;
    });
  }
  // No ZIP_CHECKCONS: see the header.
  int error = 0;
  zip_t* archive = zip_open(LibraryFileName(path).c_str(), ZIP_RDONLY, &error);
  if (!archive) throw AutomationError("the package cannot be opened: " + path + " is not a readable zip archive");
  // The package holds the archive before indexNames runs, so when indexNames throws, this local
  // package's destructor discards it.
  OpcPackage package;
  package.archive_ = archive;
  package.indexNames();
  return package;
}

OpcPackage OpcPackage::OpenBuffer(std::string_view data) {
  // Offsets at or past the end give an empty string, and substr clamps the size, so reads near the
  // end come back short, as from a file.
  CheckDirectoryExtent(data.size(), [data](std::uint64_t offset, std::size_t size) {
    if (offset >= data.size()) return std::string();
    return std::string(data.substr(static_cast<std::size_t>(offset), size));
  });
  OpcPackage package;
  package.buffer_ = std::make_unique<std::string>(data);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(package.buffer_->data(), package.buffer_->size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    // When zip_open_from_source fails, the source is still owned here and is freed; on success the
    // archive owns it.
    if (source) zip_source_free(source);
    throw AutomationError("the package cannot be opened: the data is not a readable zip archive");
  }
  package.archive_ = archive;
  package.indexNames();
  return package;
}

// Exchanging other.archive_ with null keeps the moved-from package's destructor from discarding
// the archive now held here.
OpcPackage::OpcPackage(OpcPackage&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      buffer_(std::move(other.buffer_)),
      names_(std::move(other.names_)),
      relationships_(std::move(other.relationships_)),
      content_types_(std::move(other.content_types_)) {}

OpcPackage& OpcPackage::operator=(OpcPackage&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    buffer_ = std::move(other.buffer_);
    names_ = std::move(other.names_);
    relationships_ = std::move(other.relationships_);
    content_types_ = std::move(other.content_types_);
  }
  return *this;
}

OpcPackage::~OpcPackage() {
  if (archive_) zip_discard(archive_);
}

void OpcPackage::indexNames() {
  zip_int64_t entries = zip_get_num_entries(archive_, 0);
  // The end record was checked already; this holds also when it understated the count.
  if (entries < 0 || static_cast<std::uint64_t>(entries) > kMaxPackageEntries)
    throw AutomationError("the package has too many parts");
  names_.reserve(static_cast<std::size_t>(entries));
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // emplace keeps an existing key, so of "xl/Workbook.xml", "xl/workbook.xml" and
    // "XL/WORKBOOK.XML" only the first entry's index is stored.
    if (name) names_.emplace(LowerAscii(WithoutLeadingSlash(name)), static_cast<zip_uint64_t>(i));
  }
}

long long OpcPackage::locate(std::string_view name) const {
  auto it = names_.find(LowerAscii(WithoutLeadingSlash(name)));
  return it == names_.end() ? -1 : static_cast<long long>(it->second);
}

bool OpcPackage::hasPart(std::string_view name) const { return locate(name) >= 0; }

std::string OpcPackage::readPart(std::string_view name_view, std::size_t limit) const {
  std::string name(WithoutLeadingSlash(name_view));
  long long index = locate(name);
  if (index < 0) throw AutomationError("the package has no part " + name);
  auto too_large = [&] {
    return AutomationError("the package part " + name + " is too large (more than " + std::to_string(limit >> 20) +
                           " MiB)");
  };
  zip_stat_t stat;
  zip_stat_init(&stat);
  // A failed stat refuses nothing here; the part is then read by libzip below unless every field
  // the Deflate path needs is valid.
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0) {
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
      throw AutomationError("the package part " + name + " is encrypted");
    // A recorded size over the limit is refused before any inflating; an understated size is
    // caught later by ReadWhole's own limit.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) throw too_large();
  }
  // Deflated parts (nearly all) are inflated and checked here; libzip reads the others.
  const zip_uint64_t checked = ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_SIZE;
  // Reading here needs the method, checksum and size all recorded; every other part, and any other
  // method, goes through zip_fopen_index below.
  if ((stat.valid & checked) == checked && stat.comp_method == ZIP_CM_DEFLATE) {
    std::string out;
    switch (ReadDeflatedEntry(archive_, static_cast<zip_uint64_t>(index), stat.size, stat.crc, limit, &out)) {
      case EntryRead::kRead:
        return out;
      case EntryRead::kTooLarge:
        throw too_large();
      case EntryRead::kDamaged:
        throw AutomationError("the package part " + name + " is damaged");
    }
  }
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw AutomationError("the package part " + name + " cannot be read");
  // The recorded size is not trusted: it only sizes the buffer, and reading stops beyond the limit.
  std::string out;
  bool complete = true;
  const bool read = ReadWhole((stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, limit, &out, &complete,
                              [file](char* buffer, std::size_t room) -> long long {
                                return zip_fread(file, buffer, room);
                              });
  if (!read || !complete) {
    zip_fclose(file);
    if (!read) throw AutomationError("the package part " + name + " is damaged");
    throw too_large();
  }
  // zip_fclose reports failures found over the whole read, and those count as damage.
  if (zip_fclose(file) != 0) throw AutomationError("the package part " + name + " is damaged");
  return out;
}

pugi::xml_document OpcPackage::readXml(std::string_view name, std::size_t limit) const {
  std::string data = readPart(name, limit);
  pugi::xml_document doc;
  if (!doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8))
    throw AutomationError("the package part " + std::string(WithoutLeadingSlash(name)) + " is not well-formed XML");
  return doc;
}

const std::vector<PackageRelationship>& OpcPackage::relationships(std::string_view source_view) const {
  std::string source(WithoutLeadingSlash(source_view));
  auto known = relationships_.find(source);
  if (known != relationships_.end()) return known->second;
  std::string rels = RelationshipsPartOf(source);
  // No cache entry is made for a missing part, so each call for such a source checks hasPart
  // again.
  if (!hasPart(rels)) return kNoRelationships;
  std::vector<PackageRelationship> list;
  pugi::xml_document doc = readXml(rels, kSmallPartLimit);
  for (pugi::xml_node r : doc.child("Relationships").children("Relationship")) {
    PackageRelationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.external = LowerAscii(r.attribute("TargetMode").value()) == "external";
    rel.target = rel.external ? r.attribute("Target").value() : ResolvePartTarget(source, r.attribute("Target").value());
    list.push_back(std::move(rel));
  }
  // std::map nodes never move, so the reference returned stays valid as later sources are added.
  return relationships_.emplace(source, std::move(list)).first->second;
}

std::string OpcPackage::relatedPart(std::string_view source, std::string_view type_suffix) const {
  for (const PackageRelationship& rel : relationships(source))
    if (!rel.external && EndsWithType(rel.type, type_suffix)) return rel.target;
  return "";
}

std::string OpcPackage::contentType(std::string_view name_view) const {
  if (!content_types_) {
    // The document is made only once, even when the part is missing. An empty document then
    // answers "" for every name without reading again.
    content_types_ = std::make_unique<pugi::xml_document>();
    if (hasPart("[Content_Types].xml")) *content_types_ = readXml("[Content_Types].xml", kSmallPartLimit);
  }
  std::string name = LowerAscii(WithoutLeadingSlash(name_view));
  pugi::xml_node types = content_types_->child("Types");
  for (pugi::xml_node o : types.children("Override"))
    if (LowerAscii(WithoutLeadingSlash(o.attribute("PartName").value())) == name) return o.attribute("ContentType").value();
  std::size_t dot = name.rfind('.');
  // Only a dot after the last slash starts an extension: "word/a.b/c" has none and gives "". The
  // name is already lower-cased, so a Default of "XML" matches "other.xml".
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return "";
  std::string extension = name.substr(dot + 1);
  for (pugi::xml_node d : types.children("Default"))
    if (LowerAscii(d.attribute("Extension").value()) == extension) return d.attribute("ContentType").value();
  return "";
}

namespace {

// The first bytes of a regular file, read without blocking (a FIFO must not hang the sniff).
std::string FirstBytes(const std::string& path, std::size_t count) {
  RegularFile file(path);
  std::string data(count, '\0');
  data.resize(file.readAt(0, count, data.data()));
  return data;
}

bool HasLegacyExtension(const std::string& path) {
  std::size_t n = path.size();
  std::string extension = n >= 4 ? LowerAscii(std::string_view(path).substr(n - 4)) : "";
  return extension == ".doc" || extension == ".xls";
}

}  // namespace

bool LooksLikeZipFile(const std::string& path) { return FirstBytes(path, 4) == std::string("PK\x03\x04", 4); }

DocumentSource SniffDocumentSource(const std::string& path) {
  std::string head = FirstBytes(path, 8);
  // On a head shorter than four bytes compare never gives 0, so an empty file falls through to the
  // extension test.
  if (head.compare(0, 4, std::string("PK\x03\x04", 4)) == 0) return DocumentSource::kPackage;
  if (head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return PasswordProtectionOf(path) == PasswordProtection::kNone ? DocumentSource::kConverter
                                                                   : DocumentSource::kPasswordProtected;
  // When neither signature matches, only the extension decides: "c.doc" holding RTF goes to the
  // converter, while a text file named .xlsx is read as a package.
  return HasLegacyExtension(path) ? DocumentSource::kConverter : DocumentSource::kPackage;
}
