// The paragraph list of a criteria file ([paragraph] p1, p2, ...) as the paragraph walk consumes it:
// each document paragraph is claimed by the first entry, in list order, that is not yet used and
// that the paragraph's text begins with (ending on a character boundary). A document mostly follows
// its list, so the first unused entry is tried first. Only when it does not answer are the entries
// indexed by their text, so that claiming costs one lookup per distinct entry length instead of a
// scan of the whole list; a document with n paragraphs checked against n entries grades in linear
// time either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/name_table.h"

class ParagraphEntries {
 public:
  // `entries` must outlive this object; empty entries never match.
  explicit ParagraphEntries(const std::vector<std::string_view>& entries);

  // The first unused entry (from 0) that `text` begins with, now used; -1 when there is none.
  int claim(std::string_view text);

 private:
  // The unused entries of one text, in list order: `next` is the first, the rest follow through
  // next_same_.
  struct Queue {
    std::string_view text;
    int next = -1;
  };
  static std::uint64_t Hash(std::string_view text);
  int find(std::string_view text) const;
  void buildIndex();
  int take(int entry);

  const std::vector<std::string_view>& entries_;
  std::vector<bool> used_;
  std::size_t first_unused_ = 0;  // entries before it are used or empty

  // The index of the unused entries, built on first need.
  bool indexed_ = false;
  std::vector<Queue> queues_;
  std::vector<int> queue_of_;     // per entry: its queue
  NameTable by_text_;             // indices into queues_
  std::vector<int> next_same_;    // per entry: the next unused entry of the same text, or -1
  std::vector<std::size_t> lengths_;  // distinct entry lengths, ascending
};
