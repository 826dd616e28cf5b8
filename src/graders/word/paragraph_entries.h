// The paragraph list of a criteria file ([paragraph] p1, p2, ...) as the paragraph walk consumes it:
// each document paragraph is claimed by the first entry, in list order, that is not yet used and
// that the paragraph's text begins with (ending on a character boundary). Entries are indexed by
// their text, so that claiming costs one lookup per distinct entry length instead of a scan of the
// whole list; a document with n paragraphs checked against n entries grades in linear time.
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
  // The entries of one text, in list order: `next` is the first unused one, the rest follow
  // through next_same_.
  struct Queue {
    std::string_view text;
    int next = -1;
  };
  static std::uint64_t Hash(std::string_view text);
  int find(std::string_view text) const;

  std::vector<Queue> queues_;
  NameTable by_text_;             // indices into queues_
  std::vector<int> next_same_;    // per entry: the next entry of the same text, or -1
  std::vector<std::size_t> lengths_;  // distinct entry lengths, ascending
};
