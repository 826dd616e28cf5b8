#include "xlsx/cell_reference.h"

#include <algorithm>

bool ParseCellReference(std::string_view s, int* row, int* col) {
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  long c = 0;
  size_t letters = 0;
  for (; i < s.size() && letters < 4; ++i, ++letters) {
    char ch = s[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + (ch - 'A' + 1);
  }
  if (letters == 0 || c > kMaxSheetColumns) return false;
  if (i < s.size() && s[i] == '$') ++i;
  long r = 0;
  size_t digits = 0;
  for (; i < s.size() && digits < 8; ++i, ++digits) {
    if (s[i] < '0' || s[i] > '9') return false;
    r = r * 10 + (s[i] - '0');
  }
  if (digits == 0 || i != s.size() || r < 1 || r > kMaxSheetRows) return false;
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
  if (*r1 > *r2) std::swap(*r1, *r2);
  if (*c1 > *c2) std::swap(*c1, *c2);
  return true;
}

std::string ColumnLetters(int col) {
  std::string out;
  while (col > 0) {
    out.insert(out.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return out;
}
