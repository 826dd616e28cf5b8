#include "common/markup_budget.h"

#include <string>

#include <gtest/gtest.h>

#include "common/automation_error.h"

namespace {

// Start and empty-element tags count as elements (not end tags, declarations, comments or a '<' that
// ends the text); every '=' counts as an attribute, inside text and comments too.
TEST(MarkupBudget, CountsStartTagsAndEqualsSigns) {
  const struct {
    const char* xml;
    std::size_t elements, attributes;
  } cases[] = {
      {"", 0, 0},
      {"<a/>", 1, 0},
      {"<?xml version=\"1.0\"?><a b=\"1\" c='2'><!-- x=y --><b/></a>", 2, 4},
      {"a=b=c", 0, 2},
      {"<<", 1, 0},
      {"text<", 0, 0},
      {"<=<a x=1>=</a>", 2, 3},
  };
  for (const auto& c : cases) {
    MarkupCount count = CountMarkup(c.xml);
    EXPECT_EQ(count.elements, c.elements) << c.xml;
    EXPECT_EQ(count.attributes, c.attributes) << c.xml;
  }
  // Every arrangement of the significant bytes at every place of a sixteen- and an eight-byte block,
  // and at the end of the text, against a count of one byte at a time.
  const std::string alphabet = "<=/?!a\xBC\xBD";  // and "<", "=" with the high bit set
  for (std::size_t length = 1; length <= 40; ++length) {
    for (int seed = 0; seed < 200; ++seed) {
      std::string text(length, 'x');
      unsigned state = static_cast<unsigned>(seed * 7919 + length);
      std::size_t expected_elements = 0, expected_attributes = 0;
      for (char& ch : text) {
        state = state * 1103515245u + 12345u;
        ch = alphabet[(state >> 16) % alphabet.size()];
      }
      for (std::size_t i = 0; i < text.size(); ++i) {
        expected_attributes += text[i] == '=';
        char next = i + 1 < text.size() ? text[i + 1] : '/';
        expected_elements += text[i] == '<' && next != '/' && next != '?' && next != '!';
      }
      MarkupCount mixed = CountMarkup(text);
      ASSERT_EQ(mixed.elements, expected_elements) << text;
      ASSERT_EQ(mixed.attributes, expected_attributes) << text;
    }
  }
  // Runs of tags and signs longer than the 255 steps a byte counter holds between sums.
  std::string dense;
  for (int i = 0; i < 3000; ++i) dense += "<a b=1/>";
  MarkupCount count = CountMarkup(dense);
  EXPECT_EQ(count.elements, 3000u);
  EXPECT_EQ(count.attributes, 3000u);
  // A long text, so that the search runs over many bytes between tags.
  std::string long_text = "<r>" + std::string(100000, 'x') + "=" + std::string(100000, 'y') + "<c k=\"v\"/></r>";
  count = CountMarkup(long_text);
  EXPECT_EQ(count.elements, 2u);
  EXPECT_EQ(count.attributes, 2u);
}

// A part beyond a budget is refused; one within is not, whether or not it is counted (a part no
// longer than both budgets cannot exceed them).
TEST(MarkupBudget, RefusesOnlyPartsBeyondTheBudget) {
  const struct {
    std::string xml;
    std::size_t max_elements, max_attributes;
    bool refused;
  } cases[] = {
      {"<a><b/><c/></a>", 2, 10, true},
      {"<a><b/><c/></a>", 3, 10, false},
      {"<a x='1' y='2' z='3'/>", 10, 2, true},
      {"<a x='1' y='2' z='3'/>", 10, 3, false},
      {"<<<<", 4, 4, false},
      {"<a>" + std::string(1000, 'x') + "</a>", 1, 1, false},
      {std::string(1000, '<') + "/", 998, 5000, true},
      {std::string(1000, '<') + "/", 999, 5000, false},
  };
  for (const auto& c : cases) {
    bool refused = false;
    try {
      CheckMarkupBudget(c.xml, c.max_elements, c.max_attributes);
    } catch (const AutomationError& e) {
      refused = true;
      EXPECT_NE(std::string(e.what()).find("too complex"), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused, c.refused) << c.xml.substr(0, 40) << " " << c.max_elements << "/" << c.max_attributes;
  }
}

}  // namespace
