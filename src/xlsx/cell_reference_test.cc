/*
 * Runs ParseCellReference over a table of accepted and rejected texts. It checks the parsed row
 * and column, and checks that a rejection leaves the row output unwritten.
 */
#include "xlsx/cell_reference.h"

#include <gtest/gtest.h>

namespace {

TEST(CellReference, NamesInsideTheGridParse) {
  // "@1", "[1", "`1" and "{1" use the characters just outside A-Z and a-z, probing both edges of
  // the single-compare letter test.
  struct Case {
    const char* text;
    bool ok;
    int row, col;
  } cases[] = {
      {"A1", true, 1, 1},          {"$B$5", true, 5, 2},      {"b5", true, 5, 2},
      {"zZ10", true, 10, 702},     {"XFD1048576", true, 1048576, 16384},
      {"A00000001", true, 1, 1},   // leading zeros, eight digits at most
      {"XFE1", false, 0, 0},       {"A0", false, 0, 0},       {"A1048577", false, 0, 0},
      {"AAAAA1", false, 0, 0},     {"A", false, 0, 0},        {"1", false, 0, 0},
      {"", false, 0, 0},           {"A1B", false, 0, 0},      {"A123456789", false, 0, 0},
      {"@1", false, 0, 0},         {"[1", false, 0, 0},       {"`1", false, 0, 0},
      {"{1", false, 0, 0},         {"\xC1" "1", false, 0, 0}, {"A-1", false, 0, 0},
      {"$$A1", false, 0, 0},       {"A1 ", false, 0, 0},
  };
  for (const Case& c : cases) {
    // -7 is never a valid result, so it shows whether the parser wrote anything.
    int row = -7, col = -7;
    EXPECT_EQ(ParseCellReference(c.text, &row, &col), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(row, c.row) << c.text;
      EXPECT_EQ(col, c.col) << c.text;
    } else {
      EXPECT_EQ(row, -7) << c.text;  // left untouched
    }
  }
}

}  // namespace
