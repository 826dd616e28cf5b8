#include "graders/word/paragraph_entries.h"

#include <algorithm>

#include "common/text.h"

std::uint64_t ParagraphEntries::Hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a: entry texts are short
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h ^ (h >> 29);  // the low bits pick a slot
}

int ParagraphEntries::find(std::string_view text) const {
  return by_text_.find(Hash(text), [&](int q) { return queues_[static_cast<std::size_t>(q)].text == text; });
}

ParagraphEntries::ParagraphEntries(const std::vector<std::string_view>& entries)
    : next_same_(entries.size(), -1) {
  by_text_.reserve(entries.size());
  std::vector<int> last_of_queue;  // per queue: its last entry so far
  for (std::size_t e = 0; e < entries.size(); ++e) {
    std::string_view text = entries[e];
    if (text.empty()) continue;
    int q = find(text);
    if (q < 0) {
      q = static_cast<int>(queues_.size());
      queues_.push_back(Queue{text, static_cast<int>(e)});
      last_of_queue.push_back(static_cast<int>(e));
      by_text_.add(Hash(text), q, [](int) { return false; });
      // Neighbouring entries mostly have one length ("P00001", "P00002"): the list to sort stays short.
      if (lengths_.empty() || lengths_.back() != text.size()) lengths_.push_back(text.size());
    } else {
      next_same_[static_cast<std::size_t>(last_of_queue[static_cast<std::size_t>(q)])] = static_cast<int>(e);
      last_of_queue[static_cast<std::size_t>(q)] = static_cast<int>(e);
    }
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
    int q = find(prefix);
    if (q < 0) continue;
    Queue& queue = queues_[static_cast<std::size_t>(q)];
    if (queue.next >= 0 && (!best || queue.next < best->next)) best = &queue;
  }
  if (!best) return -1;
  int e = best->next;
  best->next = next_same_[static_cast<std::size_t>(e)];
  return e;
}
