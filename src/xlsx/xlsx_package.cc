/*
 * Reads an .xlsx zip container through libzip, from a file path or from a private copy of a memory
 * buffer, and hands out parts by name with a cap on how many bytes each may inflate to. readPart
 * streams a part in 64 KiB chunks and throws AutomationError once the running total would pass the
 * caller's limit; readXml parses those bytes with pugixml. Relationship lookups find the ".rels"
 * part beside a source part, read it under kSmallPartLimit and resolve each target against the
 * source's folder. Every lookup goes through the one Archive, which owns the zip handle and, for a
 * memory archive, the bytes libzip reads.
 */
#include "xlsx/xlsx_package.h"

#include <zip.h>

#include <cstring>
#include <vector>

#include "common/automation_error.h"

namespace {

// Archives with more entries than this are not workbooks anyone typed.
constexpr zip_int64_t kMaxEntries = 20000;

// "xl/worksheets/_rels/sheet1.xml.rels" for "xl/worksheets/sheet1.xml".
std::string RelsPartOf(const std::string& name) {
  // A name without a slash keeps its whole text as the file, so "" gives "_rels/.rels", the
  // package's own relationships.
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

// Resolves a relationship target against the folder of the source part: absolute targets start at
// the package root, relative ones may climb with "..".
std::string ResolveTarget(const std::string& source, const std::string& target) {
  std::vector<std::string> parts;
  std::string path;
  // An absolute target drops its leading slash: "/xl/workbook.xml" becomes "xl/workbook.xml".
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    size_t slash = source.rfind('/');
    path = (slash == std::string::npos ? "" : source.substr(0, slash + 1)) + target;
  }
  size_t pos = 0;
  // Using <= lets the piece after the last slash be taken. Example: source
  // "xl/worksheets/sheet1.xml" with target "../drawings/drawing1.xml" gives pieces xl, worksheets,
  // .., drawings, drawing1.xml, and the result is "xl/drawings/drawing1.xml".
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string piece = path.substr(pos, next - pos);
    if (piece == "..") {
      // A ".." at the root is dropped instead of climbing, so a result never starts with "..".
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    pos = next + 1;
  }
  std::string out;
  // Pieces are joined without a leading slash, the form names take in the zip directory.
  for (const std::string& piece : parts) out += (out.empty() ? "" : "/") + piece;
  return out;
}

}  // namespace

// The memory vector must outlive the zip handle, because the buffer source is made with freep 0
// and reads the bytes in place.
struct XlsxPackage::Archive {
  zip_t* zip = nullptr;
  std::vector<char> memory;  // backing store of an in-memory archive
  ~Archive() {
    // zip_discard closes the archive without writing anything back.
    if (zip) zip_discard(zip);
  }
};

XlsxPackage::XlsxPackage(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
// These are defaulted here, where Archive is complete, because unique_ptr<Archive> needs the
// complete type to destroy it.
XlsxPackage::XlsxPackage(XlsxPackage&&) noexcept = default;
XlsxPackage& XlsxPackage::operator=(XlsxPackage&&) noexcept = default;
XlsxPackage::~XlsxPackage() = default;

XlsxPackage XlsxPackage::openFile(const std::string& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) throw AutomationError("the workbook cannot be opened: " + path + " is not a readable zip archive");
  // The Archive takes the handle before the entry count is checked, so the throw below still frees
  // it through ~Archive.
  auto archive = std::make_unique<Archive>();
  archive->zip = zip;
  if (zip_get_num_entries(zip, 0) > kMaxEntries) throw AutomationError("the workbook has too many parts");
  return XlsxPackage(std::move(archive));
}

XlsxPackage XlsxPackage::openMemory(const void* data, std::size_t size) {
  auto archive = std::make_unique<Archive>();
  // The bytes are copied, so the caller's buffer may be released once this returns.
  archive->memory.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive->memory.data(), archive->memory.size(), 0, &error);
  if (!source) throw AutomationError("the workbook cannot be opened");
  archive->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  // If zip_open_from_source fails, the source has not been taken over and is freed here. Once it
  // succeeds, the zip handle owns it.
  if (!archive->zip) {
    zip_source_free(source);
    throw AutomationError("the workbook cannot be opened: not a readable zip archive");
  }
  if (zip_get_num_entries(archive->zip, 0) > kMaxEntries) throw AutomationError("the workbook has too many parts");
  return XlsxPackage(std::move(archive));
}

bool XlsxPackage::hasPart(const std::string& name) const {
  // ZIP_FL_NOCASE matches names without regard to case, so "xl/Workbook.xml" finds
  // "xl/workbook.xml".
  return zip_name_locate(archive_->zip, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::string XlsxPackage::readPart(const std::string& name, std::size_t limit) const {
  zip_int64_t index = zip_name_locate(archive_->zip, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) throw AutomationError("the workbook is damaged: part " + name + " is missing");
  zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw AutomationError("the workbook is damaged: part " + name + " cannot be read");
  // The size in the directory may lie; read in chunks and stop at the limit.
  std::string data;
  char chunk[65536];
  for (;;) {
    zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
    if (n < 0) {
      zip_fclose(file);
      throw AutomationError("the workbook is damaged: part " + name + " cannot be inflated");
    }
    if (n == 0) break;
    // The check comes before the append, so data never grows past limit. With kSheetPartLimit (16
    // << 20 bytes), the message reads "larger than 16 MiB".
    if (data.size() + static_cast<size_t>(n) > limit) {
      zip_fclose(file);
      throw AutomationError("the workbook part " + name + " is larger than " + std::to_string(limit >> 20) +
                            " MiB");
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  // The close result is checked too, so an error libzip reports only on close still refuses the
  // part.
  if (zip_fclose(file) != 0) throw AutomationError("the workbook is damaged: part " + name + " fails its check");
  return data;
}

pugi::xml_document XlsxPackage::readXml(const std::string& name, std::size_t limit) const {
  std::string data = readPart(name, limit);
  pugi::xml_document doc;
  // No DOCTYPE processing happens in pugixml, so entity expansion cannot blow up.
  pugi::xml_parse_result result = doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) throw AutomationError("the workbook is damaged: part " + name + " is not well-formed XML");
  return doc;
}

std::map<std::string, XlsxPackage::Relationship> XlsxPackage::relationships(const std::string& name) const {
  std::map<std::string, Relationship> out;
  std::string rels = RelsPartOf(name);
  if (!hasPart(rels)) return out;
  // A relationships part is read under the 4 MiB small-part limit.
  pugi::xml_document doc = readXml(rels, kSmallPartLimit);
  for (pugi::xml_node rel : doc.child("Relationships").children("Relationship")) {
    // External targets point outside the package and name no part, so they are left out.
    if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0) continue;
    std::string type = rel.attribute("Type").value();
    size_t slash = type.rfind('/');
    // A type ".../relationships/worksheet" is stored as "worksheet". A repeated Id overwrites the
    // earlier entry.
    out[rel.attribute("Id").value()] = {ResolveTarget(name, rel.attribute("Target").value()),
                                        slash == std::string::npos ? type : type.substr(slash + 1)};
  }
  return out;
}

std::string XlsxPackage::relatedPart(const std::string& name, const std::string& type_suffix) const {
  std::string rels = RelsPartOf(name);
  if (!hasPart(rels)) return "";
  pugi::xml_document doc = readXml(rels, kSmallPartLimit);
  for (pugi::xml_node rel : doc.child("Relationships").children("Relationship")) {
    std::string type = rel.attribute("Type").value();
    // The leading "/" makes the suffix match a whole last segment: "styles" does not match a type
    // ending in "xstyles". The size test keeps the compare's start in range.
    if (type.size() >= type_suffix.size() + 1 &&
        type.compare(type.size() - type_suffix.size() - 1, std::string::npos, "/" + type_suffix) == 0)
      return ResolveTarget(name, rel.attribute("Target").value());
  }
  return "";
}
