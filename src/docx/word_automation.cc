#include "docx/word_automation.h"

#include "docx/docx_word_automation.h"
#include "ooxml/package.h"
#include "platform/document_converter.h"

std::unique_ptr<WordAutomation> StartWordAutomation() { return std::make_unique<DocxWordAutomation>(); }

std::unique_ptr<WordAutomation> StartWordAutomation(const std::string& document) {
  // A password-protected document needs no converter to be refused with its own message.
  DocumentSource source = SniffDocumentSource(document);
  if (source == DocumentSource::kConverter && !HaveDocumentConverter()) return nullptr;
  return std::make_unique<DocxWordAutomation>(document, source);
}
