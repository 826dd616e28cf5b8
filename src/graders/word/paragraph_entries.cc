#include "graders/word/paragraph_entries.h"

#include <algorithm>

#include "common/text.h"

ParagraphEntries::ParagraphEntries(const std::vector<std::string_view>& entries) {
  by_text_.reserve(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].empty()) continue;
    by_text_[entries[e]].entries.push_back(static_cast<int>(e));
    lengths_.push_back(entries[e].size());
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

int ParagraphEntries::claim(std::string_view text) {
  Queue* best = nullptr;
  for (std::size_t length : lengths_) {
    if (length > text.size()) break;
    std::string_view prefix = text.substr(0, length);
    if (!GbkStartsWith(text, prefix)) continue;  // would end inside a double-byte character
    auto found = by_text_.find(prefix);
    if (found == by_text_.end()) continue;
    Queue& queue = found->second;
    if (queue.next < queue.entries.size() && (!best || queue.entries[queue.next] < best->entries[best->next]))
      best = &queue;
  }
  return best ? best->entries[best->next++] : -1;
}
