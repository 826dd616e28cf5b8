// The operations the graders need from the word processor, with Word's units and enumerations.
// The document model in docx/ implements them by reading the file itself.
#pragma once

#include <memory>
#include <string>

class WordAutomation {
 public:
  virtual ~WordAutomation() = default;

  // Opens `path` as a new document based on it (the file itself is never written). Throws
  // AutomationError when the file cannot be read.
  virtual void openAsNewDocument(const std::string& path) = 0;
  // Selects the whole main story.
  virtual void selectWholeStory() = 0;
  // Paragraphs of the selection, table-cell paragraphs included.
  virtual int paragraphCount() = 0;
  // Range.Text of paragraph `index` (from 1), in GBK, paragraph mark included.
  virtual std::string paragraphText(int index) = 0;
  virtual void quit() = 0;
};

// Starts the word processor; nullptr when none is available (the graders then report -1).
std::unique_ptr<WordAutomation> StartWordAutomation();
