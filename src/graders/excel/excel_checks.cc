/*
 * Converts Excel's optional doubles into the integer and six-digit hex forms the Excel checks
 * compare, truncating toward zero and saturating at the 32-bit limits.
 */
#include "graders/excel/excel_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "graders/criteria.h"

namespace {
// Truncation toward zero into a 32-bit integer, saturating instead of overflowing.
int32_t TruncateTo32(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}
}  // namespace

std::string ColorText(std::optional<double> color) {
  char text[16];
  // Negative values print through unsigned, so -1 gives "ffffffff" and 255 gives "0000ff".
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(TruncateTo32(color.value_or(0))));
  return text;
}

int TruncatedSize(std::optional<double> size) { return TruncateTo32(size.value_or(0)); }
