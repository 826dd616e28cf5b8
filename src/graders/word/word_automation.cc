#include "graders/word/word_automation.h"

// Placeholder until the document model lands.
std::unique_ptr<WordAutomation> StartWordAutomation() { return nullptr; }
