/*
 * Starts the document model that reads files itself; for a named document, nothing starts when it
 * is neither a readable zip nor convertible.
 */
#include "docx/word_automation.h"

#include "docx/docx_word_automation.h"
#include "ooxml/zip_package.h"
#include "platform/document_converter.h"
#include "platform/regular_file.h"

std::unique_ptr<WordAutomation> StartWordAutomation() { return std::make_unique<DocxWordAutomation>(); }

std::unique_ptr<WordAutomation> StartWordAutomation(const std::string& document) {
  RegularFile file(document);
  // A readable zip opens directly; any other file needs the converter.
  if (!(file.isOpen() && LooksLikeZipFile(file.name())) && !HaveDocumentConverter()) return nullptr;
  return StartWordAutomation();
}
