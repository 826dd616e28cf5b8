// Legacy binary documents (.doc, .xls) are converted to their Office Open XML form by LibreOffice in
// headless mode, with a private profile in a private temporary folder and a time limit.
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

 private:
  friend ConvertedDocument ConvertLegacyDocument(const std::string&, const std::string&, int);
  std::string path_;
  std::string temp_dir_;  // removed with everything in it on destruction
};

// Whether a converter (soffice) is installed.
bool HaveDocumentConverter();

// Converts `source` to `target_extension` ("docx" or "xlsx"). The result is removed when the
// returned object goes away.
ConvertedDocument ConvertLegacyDocument(const std::string& source, const std::string& target_extension,
                                        int timeout_ms = 60000);
