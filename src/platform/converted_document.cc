// What both editions' converters share: the converted file's lifetime and the export filters.
#include <string>
#include <utility>

#include "platform/document_converter.h"
#include "platform/file_system.h"

ConvertedDocument::~ConvertedDocument() {
  if (!temp_dir_.empty()) RemoveFolderTree(temp_dir_);
}

ConvertedDocument::ConvertedDocument(ConvertedDocument&& other) noexcept
    : path_(std::move(other.path_)), error_(std::move(other.error_)), temp_dir_(std::move(other.temp_dir_)) {
  other.path_.clear();
  other.error_.clear();
  other.temp_dir_.clear();
}

ConvertedDocument& ConvertedDocument::operator=(ConvertedDocument&& other) noexcept {
  if (this != &other) {
    ConvertedDocument old(std::move(*this));
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    temp_dir_ = std::move(other.temp_dir_);
    other.path_.clear();
    other.error_.clear();
    other.temp_dir_.clear();
  }
  return *this;
}

// Naming the export filter makes the output format independent of which module opened the input.
std::string OfficeFilterName(const std::string& extension) {
  if (extension == "docx") return "MS Word 2007 XML";
  if (extension == "xlsx") return "Calc MS Excel 2007 XML";
  return "";
}

std::string OfficeDocumentService(const std::string& extension) {
  return extension == "docx" ? "com.sun.star.text.TextDocument" : "com.sun.star.sheet.SpreadsheetDocument";
}

std::string OfficeExportFilter(const std::string& extension) {
  std::string name = OfficeFilterName(extension);
  return name.empty() ? extension : extension + ":" + name;
}
