#include "docx/word_automation.h"

#include "docx/docx_word_automation.h"
#include "ooxml/zip_package.h"
#include "platform/document_converter.h"
#include "platform/password_protection.h"

std::unique_ptr<WordAutomation> StartWordAutomation() { return std::make_unique<DocxWordAutomation>(); }

std::unique_ptr<WordAutomation> StartWordAutomation(const std::string& document) {
  // A password-protected document needs no converter to be refused with its own message.
  if (!LooksLikeZipFile(document) && PasswordProtectionOf(document) == PasswordProtection::kNone &&
      !HaveDocumentConverter())
    return nullptr;
  return StartWordAutomation();
}
