// Legacy binary documents (.doc, .xls) are converted to their Office Open XML form by LibreOffice in
// headless mode, with a private profile in a private temporary folder and a time limit: normally by
// the process's kept-alive office (office_converter.h), or by one office start per file.
#pragma once

#include <string>

class ConvertedDocument {
 public:
  ConvertedDocument() = default;
  ~ConvertedDocument();
  ConvertedDocument(ConvertedDocument&& other) noexcept;
  ConvertedDocument& operator=(ConvertedDocument&& other) noexcept;
  ConvertedDocument(const ConvertedDocument&) = delete;
  ConvertedDocument& operator=(const ConvertedDocument&) = delete;

  // Path of the converted file; empty when conversion failed.
  const std::string& path() const { return path_; }
  // Why the conversion failed; empty when it succeeded.
  const std::string& error() const { return error_; }

 private:
  friend ConvertedDocument ConvertLegacyDocumentOneShot(const std::string&, const std::string&, int);
  friend class OfficeConverter;
  std::string path_;
  std::string error_;
  std::string temp_dir_;  // removed with everything in it on destruction
};

// LibreOffice's export filter for `extension` ("docx" or "xlsx") by its name, as a store through UNO
// takes it; "" for any other extension.
std::string OfficeFilterName(const std::string& extension);
// The kind of document that filter stores (its UNO service); storing another kind through it fails.
std::string OfficeDocumentService(const std::string& extension);
// The filter as --convert-to takes it ("docx:<name>"); the bare extension for any other.
std::string OfficeExportFilter(const std::string& extension);

// Whether `path` names a legacy binary document (.doc or .xls, without regard to case).
bool IsLegacyDocumentName(const std::string& path);

// Whether a converter (soffice) is installed.
bool HaveDocumentConverter();

// Converts `source` to `target_extension` ("docx" or "xlsx") through the process's kept-alive office.
// The result is removed when the returned object goes away.
ConvertedDocument ConvertLegacyDocument(const std::string& source, const std::string& target_extension,
                                        int timeout_ms = 60000);

// The same with an office started for this one file and ended after it (seconds of start-up each
// time); what the benchmarks compare the kept-alive office with.
ConvertedDocument ConvertLegacyDocumentOneShot(const std::string& source, const std::string& target_extension,
                                               int timeout_ms = 60000);
