// The zip container of an .xlsx file: parts by name, relationships, and XML parsing, with limits that
// keep a hostile file from exhausting memory (a part that inflates beyond its limit is refused, not
// read further).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <pugixml.hpp>

class XlsxPackage {
 public:
  // Opens the file or an in-memory copy of it; throws AutomationError when it is not a zip archive.
  static XlsxPackage openFile(const std::string& path);
  static XlsxPackage openMemory(const void* data, std::size_t size);

  XlsxPackage(XlsxPackage&&) noexcept;
  XlsxPackage& operator=(XlsxPackage&&) noexcept;
  ~XlsxPackage();

  bool hasPart(const std::string& name) const;
  // The part's bytes; throws AutomationError when it is missing, damaged or larger than `limit`.
  std::string readPart(const std::string& name, std::size_t limit) const;
  // The part parsed as XML; throws as readPart does and for malformed XML.
  pugi::xml_document readXml(const std::string& name, std::size_t limit) const;
  // Relationship id -> target part name (absolute, without a leading "/") and type of the part
  // `name`; empty when the part has no relationships.
  struct Relationship {
    std::string target;
    std::string type;  // the last segment of the type URI: "worksheet", "chartsheet", "chart"...
  };
  std::map<std::string, Relationship> relationships(const std::string& name) const;
  // Target of the first relationship of `name` whose type ends with `/type_suffix`; "" when none.
  std::string relatedPart(const std::string& name, const std::string& type_suffix) const;

 private:
  struct Archive;
  explicit XlsxPackage(std::unique_ptr<Archive> archive);
  std::unique_ptr<Archive> archive_;
};

// Limits on the parts the model reads.
inline constexpr std::size_t kSheetPartLimit = 16u << 20;
inline constexpr std::size_t kSharedStringsLimit = 16u << 20;
inline constexpr std::size_t kSmallPartLimit = 4u << 20;  // workbook, styles, theme, charts, drawings
