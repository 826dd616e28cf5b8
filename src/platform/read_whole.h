// The reading loop both editions' ReadRegularFile share; each supplies its own read call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads to the end into `data`, straight into the result: it is sized from `size` (the file's
// recorded length) and one byte more, so that the end is met without a second buffer or a
// regrowth. A file that grows meanwhile is read on in doubling steps, up to one byte past `limit`,
// which tells that there was more: `data` then holds `limit` bytes and `*complete` is false.
// `read(buffer, room)` returns the bytes read, 0 at the end, or a negative number on an error, on
// which `data` is cleared and false returned.
template <typename Read>
bool ReadWhole(std::uint64_t size, std::size_t limit, std::string* data, bool* complete, Read read) {
  if (complete) *complete = true;
  const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
  data->resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)) + (cap > limit ? 1 : 0));
  std::size_t got = 0;
  for (;;) {
    if (got == data->size()) {
      if (got >= cap) break;
      data->resize(std::min(cap, std::max<std::size_t>(got * 2, 4096)));
    }
    long long n = read(data->data() + got, data->size() - got);
    if (n < 0) {
      data->clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) {
    got = limit;
    if (complete) *complete = false;
  }
  data->resize(got);
  return true;
}
