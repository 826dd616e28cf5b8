// Read-only access to an Office Open XML package (a zip archive holding parts): parts by name, their
// relationships and content types, and XML parsing, for both document models.
//
// Archives open as Office opens them: a local header that disagrees with the central directory is
// accepted (the central directory is the authority, as in every zip reader Office users meet), but
// every limit below holds. Every failure throws AutomationError.
//
// Part names are compared without regard to ASCII case: the packaging conventions (ECMA-376 Part 2,
// part name equivalence) make "/word/document.xml" and "/Word/Document.xml" the same part, and Word
// and Excel find parts that way. When an archive holds two entries of one name (in any case), the
// first in the central directory wins: it is the entry libzip's own name lookup finds, and a package
// may not hold two equivalent names at all, so the later ones are taken for left-overs of an
// appending writer and ignored, the same way for documents and workbooks.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

// The limits of every package: a hostile file may be small on disk and huge inflated.
inline constexpr std::size_t kMaxPackageEntries = 10000;
// The central directory is read whole by libzip; 10,000 ordinary entries take about 1 MiB.
inline constexpr std::size_t kMaxCentralDirectoryBytes = 16u << 20;
// Uncompressed size of one part: the document's main part and anything not named below.
inline constexpr std::size_t kMaxPartBytes = 64u << 20;
inline constexpr std::size_t kSheetPartLimit = 16u << 20;
inline constexpr std::size_t kSharedStringsLimit = 16u << 20;
inline constexpr std::size_t kSmallPartLimit = 4u << 20;  // relationships, workbook, styles, theme, charts

struct zip;

struct PackageRelationship {
  std::string id;
  std::string type;    // the full type URI
  std::string target;  // internal: the part name, resolved and without a leading "/"
  bool external = false;  // TargetMode="External": target is the URI as written
};

class OpcPackage {
 public:
  // The package in the file at `path`, or held in `data` (copied).
  static OpcPackage OpenFile(const std::string& path);
  static OpcPackage OpenBuffer(std::string_view data);

  OpcPackage(OpcPackage&& other) noexcept;
  OpcPackage& operator=(OpcPackage&& other) noexcept;
  OpcPackage(const OpcPackage&) = delete;
  OpcPackage& operator=(const OpcPackage&) = delete;
  ~OpcPackage();

  // Names are part names without the leading "/" (a leading "/" is ignored).
  bool hasPart(std::string_view name) const;
  // The part's bytes, read in chunks so that a part inflating beyond `limit` is refused, not read;
  // throws when it is absent, encrypted, damaged or too large.
  std::string readPart(std::string_view name, std::size_t limit = kMaxPartBytes) const;
  // The part parsed as XML (pugixml does no DOCTYPE processing, so no entity expansion).
  pugi::xml_document readXml(std::string_view name, std::size_t limit = kSmallPartLimit) const;

  // The relationships whose source is part `source` ("" for the package itself), in file order;
  // empty when it has none.
  const std::vector<PackageRelationship>& relationships(std::string_view source) const;
  // Target of the first internal relationship of `source` whose type ends in "/" + `type_suffix`
  // ("officeDocument", "styles", ...); "" when there is none.
  std::string relatedPart(std::string_view source, std::string_view type_suffix) const;
  // The content type of a part from [Content_Types].xml: its Override, else the Default of its
  // extension; "" when neither names it.
  std::string contentType(std::string_view name) const;

 private:
  OpcPackage() = default;
  void indexNames();
  long long locate(std::string_view name) const;

  zip* archive_ = nullptr;
  std::unique_ptr<std::string> buffer_;  // backing store of OpenBuffer; stable across moves
  std::unordered_map<std::string, unsigned long long> names_;  // lower-cased name -> first entry
  mutable std::map<std::string, std::vector<PackageRelationship>, std::less<>> relationships_;
  mutable std::unique_ptr<pugi::xml_document> content_types_;
};

// Where a relationship target points: relative targets start at the source part's folder and may
// climb with ".."; absolute ones start at the package root. The result has no leading "/".
std::string ResolvePartTarget(std::string_view source, std::string_view target);

// How a document file is read. Decided once per file from its first bytes, the same way for Word
// and Excel: a zip archive is read as a package; a compound binary file (legacy .doc/.xls) goes to
// the converter, and so does anything else whose name ends in .doc or .xls (RTF or HTML saved under
// that name, which Word and Excel open too); any other file is read as a package and fails as one.
// A compound file that holds a password-protected document is refused at once: neither this reader
// nor the converter can open it without the password.
enum class DocumentSource { kPackage, kConverter, kPasswordProtected };
DocumentSource SniffDocumentSource(const std::string& path);

// Whether the file at `path` starts like a zip archive.
bool LooksLikeZipFile(const std::string& path);
