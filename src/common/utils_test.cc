#include "common/utils.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "test_support.h"

namespace {

using IndexMap = std::map<int, std::string>;

TEST(Split, FollowsTheSplittingRules) {
  struct Case {
    const char* text;
    const char* separator;
    IndexMap expected;
  } cases[] = {
      {"a,b,c", ",", {{0, "a"}, {1, "b"}, {2, "c"}}},
      {"a,", ",", {{0, "a"}, {1, ""}}},
      {"a,,b", ",", {{0, "a"}, {1, ",b"}}},  // a separator at the start ends the splitting
      {",a", ",", {{0, ",a"}}},
      {" a,b ", ",", {{0, "a"}, {1, "b"}}},
      {"a , b", ",", {{0, "a "}, {1, " b"}}},  // tokens are not trimmed
      {" \t ", ",", {}},
      {"", ",", {}},
      {"12345|7.doc|88", "|", {{0, "12345"}, {1, "7.doc"}, {2, "88"}}},
      {"12345||88", "|", {{0, "12345"}, {1, "|88"}}},
      {"a<>b", "<>", {{0, "a"}, {1, "b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitToIndexMap(c.text, c.separator), c.expected) << c.text;
}

TEST(Split, IsMultiByteAware) {
  // GBK "乗" (81 5C) holds a backslash as its trail byte; it is not a separator.
  std::string text = "a\x81\x5C" "b\\c";
  EXPECT_EQ(SplitToIndexMap(text, "\\"), (IndexMap{{0, "a\x81\x5C" "b"}, {1, "c"}}));
  std::string chinese = Utf8ToGbk("甲，乙");
  EXPECT_EQ(SplitToIndexMap(chinese, Utf8ToGbk("，")).size(), 2u);
}

TEST(Split, SetHoldsDistinctTokens) {
  std::map<std::string, int> expected{{"a", 1}, {"b", 1}, {"B", 1}};
  EXPECT_EQ(SplitToSet("b,a,b,B", ","), expected);
  EXPECT_TRUE(SplitToSet("  ", ",").empty());
}

}  // namespace
