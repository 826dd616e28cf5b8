/*
 * Checks ReadWhole against an in-memory source that can give short reads and fail at a set byte:
 * the recorded size only sizes the buffer, the limit cuts the data and sets complete to false, an
 * error clears the data, and an empty source reads as complete.
 */
#include "platform/read_whole.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// A source of `content` that hands out at most `step` bytes per read and fails at byte `fail_at`.
struct Source {
  std::string content;
  std::size_t step = 1 << 20;
  std::size_t fail_at = std::string::npos;
  std::size_t at = 0;
  long long operator()(char* buffer, std::size_t room) {
    // Once `at` reaches fail_at, this call and every later one fail.
    if (at >= fail_at) return -1;
    // At the end of content, n is 0, which ReadWhole takes as the end.
    std::size_t n = std::min({room, step, content.size() - at});
    std::memcpy(buffer, content.data() + at, n);
    at += n;
    return static_cast<long long>(n);
  }
};

TEST(ReadWhole, RecordedSizeOnlySizesTheBufferAndTheLimitCutsWithAMark) {
  const std::string big(10000, 'x');
  struct Case {
    const char* name;
    std::uint64_t recorded;
    std::size_t limit;
    std::size_t step;
    std::size_t expect_size;
    bool expect_complete;
  } cases[] = {
      {"recorded size right", 10000, 20000, 1 << 20, 10000, true},
      {"recorded size too small: grows on", 10, 20000, 1 << 20, 10000, true},
      {"nothing recorded, short reads", 0, 20000, 7, 10000, true},
      {"recorded size too large", 50000, 60000, 1 << 20, 10000, true},
      {"exactly the limit", 10000, 10000, 1 << 20, 10000, true},
      {"one past the limit", 10000, 9999, 1 << 20, 9999, false},
      {"far past the limit, size lies", 5, 100, 3, 100, false},
  };
  // "Far past the limit": the buffer starts at 5+1=6 bytes, two 3-byte reads fill it, it grows to
  // min(101, 4096)=101 and fills, and 101 > 100 cuts the data to 100 with complete false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "old";
    bool complete = false;
    Source source{big, c.step};
    // std::ref makes the reads advance `source` itself rather than a copy.
    ASSERT_TRUE(ReadWhole(c.recorded, c.limit, &data, &complete, std::ref(source)));
    EXPECT_EQ(data, big.substr(0, c.expect_size));
    EXPECT_EQ(complete, c.expect_complete);
  }
}

TEST(ReadWhole, AnErrorClearsWhatWasRead) {
  std::string data;
  bool complete = true;
  // Reads 1000 bytes three times; the fourth call, at byte 3000, fails.
  Source source{std::string(5000, 'x'), 1000, 3000};
  EXPECT_FALSE(ReadWhole(5000, 1 << 20, &data, &complete, std::ref(source)));
  EXPECT_TRUE(data.empty());
}

TEST(ReadWhole, EmptySourceGivesEmptyCompleteData) {
  std::string data = "old";
  bool complete = false;
  Source source{""};
  // Recorded size 0 with limit 100 gives a 1-byte buffer; the first read returns 0, so got stays
  // 0.
  ASSERT_TRUE(ReadWhole(0, 100, &data, &complete, std::ref(source)));
  EXPECT_EQ(data, "");
  EXPECT_TRUE(complete);
}

}  // namespace
