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
    : entries_(entries), used_(entries.size()) {}

void ParagraphEntries::buildIndex() {
  indexed_ = true;
  next_same_.assign(entries_.size(), -1);
  queue_of_.assign(entries_.size(), -1);
  by_text_.reserve(entries_.size() - first_unused_);
  std::vector<int> last_of_queue;  // per queue: its last entry so far
  for (std::size_t e = first_unused_; e < entries_.size(); ++e) {
    std::string_view text = entries_[e];
    if (text.empty() || used_[e]) continue;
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
    queue_of_[e] = q;
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

// Marks `entry` used. It is the first unused entry of its text, whichever way it was found.
int ParagraphEntries::take(int entry) {
  std::size_t e = static_cast<std::size_t>(entry);
  used_[e] = true;
  if (indexed_) queues_[static_cast<std::size_t>(queue_of_[e])].next = next_same_[e];
  return entry;
}

int ParagraphEntries::claim(std::string_view text) {
  while (first_unused_ < entries_.size() && (used_[first_unused_] || entries_[first_unused_].empty())) ++first_unused_;
  if (first_unused_ == entries_.size()) return -1;
  // The first unused entry that the text begins with is the answer: none before it is left.
  if (GbkStartsWith(text, entries_[first_unused_])) return take(static_cast<int>(first_unused_));
  if (!indexed_) buildIndex();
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
  return best ? take(best->next) : -1;
}
