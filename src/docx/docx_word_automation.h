// WordAutomation on the .docx document model. Legacy and other formats are first converted to .docx
// by LibreOffice, as Word would open them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "docx/docx_document.h"
#include "docx/word_automation.h"
#include "ooxml/package.h"
#include "platform/code_page.h"

class DocxWordAutomation : public WordAutomation {
 public:
  DocxWordAutomation() = default;
  // Started for the file `path` whose form was sniffed already: opening that file uses `source`
  // instead of reading its first bytes again.
  DocxWordAutomation(std::string path, DocumentSource source) : sniffed_path_(std::move(path)), sniffed_(source) {}

  void openAsNewDocument(const std::string& path) override;
  // The model always answers for the whole main story.
  void selectWholeStory() override {}
  int paragraphCount() override;
  std::string paragraphText(int index) override;
  void quit() override { document_.reset(); }

  using WordAutomation::paragraphFont;
  WordFont paragraphFont(int index, unsigned members) override;
  WordParagraphFormat paragraphFormat(int index) override;
  int inlinePictureCount(int index) override;
  WordInlinePicture inlinePicture(int index, int item) override;

  int tableCount() override;
  int tableColumnCount(int table) override;
  int tableRowCount(int table) override;
  WordBorder tableBorder(int table, int item) override;
  int rowCellCount(int table, int row) override;
  std::string cellText(int table, int row, int column) override;
  WordFont cellFont(int table, int row, int column) override;
  int cellAlignment(int table, int row, int column) override;
  WordShading cellShading(int table, int row, int column) override;
  float cellWidth(int table, int row, int column) override;
  float cellHeight(int table, int row, int column) override;

  // Paragraph and cell texts in UTF-8, every character as the document has it (for people to read;
  // the graders compare the GBK texts above).
  std::string paragraphTextUtf8(int index);
  std::string cellTextUtf8(int table, int row, int column);

  // Opens a package held in memory (for the fuzz target and tests).
  void openPackageBuffer(std::string_view data);
  const DocxDocument& document() const;

 private:
  const DocxParagraph& paragraph(int index) const;
  const DocxTable& table(int index) const;
  const DocxRow& row(int table, int row) const;
  const DocxCell& cell(int table, int row, int column) const;

  std::optional<DocxDocument> document_;
  GbkEncoder gbk_;  // reports paragraph and cell texts in GBK
  std::string sniffed_path_;
  DocumentSource sniffed_ = DocumentSource::kPackage;
};
