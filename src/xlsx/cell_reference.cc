/*
 * Turns A1-style text into row and column numbers and column numbers back into letters.
 * ParseAreaReference splits at the first colon, parses each half, and orders the corners.
 */
#include "xlsx/cell_reference.h"

#include <algorithm>

bool ParseCellReference(std::string_view s, int* row, int* col) {
  // Every cell of a sheet names itself: the loops walk pointers and test letters with one compare.
  const char* p = s.data();
  const char* const end = p + s.size();
  if (p != end && *p == '$') ++p;
  long c = 0;
  const char* const letters = p;
  // At most four letters are read. A fifth letter is left for the digit loop, which rejects it.
  for (; p != end && p - letters < 4; ++p) {
    // Clearing bit 0x20 folds lower case onto upper case. The unsigned subtraction wraps anything
    // below 'A' to a huge value, so one compare rejects both sides: '@' wraps, while '[' gives 26.
    unsigned letter = (static_cast<unsigned char>(*p) & ~0x20u) - 'A';  // either case
    if (letter > 'Z' - 'A') break;
    c = c * 26 + static_cast<long>(letter) + 1;
  }
  if (p == letters || c > kMaxSheetColumns) return false;
  if (p != end && *p == '$') ++p;
  long r = 0;
  const char* const digits = p;
  // At most eight digits are read. A ninth leaves p short of end, so the test below fails.
  for (; p != end && p - digits < 8; ++p) {
    unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) return false;
    r = r * 10 + static_cast<long>(digit);
  }
  // row and col are written only on success; a failed parse leaves them as they were.
  if (p == digits || p != end || r < 1 || r > kMaxSheetRows) return false;
  *row = static_cast<int>(r);
  *col = static_cast<int>(c);
  return true;
}

bool ParseAreaReference(std::string_view s, int* r1, int* c1, int* r2, int* c2) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) {
    if (!ParseCellReference(s, r1, c1)) return false;
    *r2 = *r1;
    *c2 = *c1;
    return true;
  }
  if (!ParseCellReference(s.substr(0, colon), r1, c1) || !ParseCellReference(s.substr(colon + 1), r2, c2))
    return false;
  // Corners are normalised independently, so "C1:A3" yields rows 1..3 and columns 1..3.
  if (*r1 > *r2) std::swap(*r1, *r2);
  if (*c1 > *c2) std::swap(*c1, *c2);
  return true;
}

std::string ColumnLetters(int col) {
  std::string out;
  while (col > 0) {
    // Bijective base 26, since there is no zero letter. For 28: (27 % 26) gives 'B', col becomes
    // 1, then 'A', giving "AB". Zero or a negative column gives "".
    out.insert(out.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return out;
}
