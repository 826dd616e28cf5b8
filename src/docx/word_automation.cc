#include "docx/word_automation.h"

#include "docx/docx_word_automation.h"
#include "ooxml/zip_package.h"
#include "platform/document_converter.h"

std::unique_ptr<WordAutomation> StartWordAutomation() { return std::make_unique<DocxWordAutomation>(); }

std::unique_ptr<WordAutomation> StartWordAutomation(const std::string& document) {
  if (!LooksLikeZipFile(document) && !HaveDocumentConverter()) return nullptr;
  return StartWordAutomation();
}
