// The paragraph list of a criteria file ([paragraph] p1, p2, ...) as the paragraph walk consumes it:
// each document paragraph is claimed by the first entry, in list order, that is not yet used and
// that the paragraph's text begins with (ending on a character boundary). Entries are indexed by
// their text, so that claiming costs one lookup per distinct entry length instead of a scan of the
// whole list; a document with n paragraphs checked against n entries grades in linear time.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

class ParagraphEntries {
 public:
  // `entries` must outlive this object; empty entries never match.
  explicit ParagraphEntries(const std::vector<std::string_view>& entries);

  // The first unused entry (from 0) that `text` begins with, now used; -1 when there is none.
  int claim(std::string_view text);

 private:
  struct Queue {
    std::vector<int> entries;  // ascending
    std::size_t next = 0;      // entries before it are used
  };
  std::unordered_map<std::string_view, Queue> by_text_;
  std::vector<std::size_t> lengths_;  // distinct entry lengths, ascending
};
