// libFuzzer target: the number-format parser and renderer. The first eight bytes are the value (a
// double as it lies in memory), the ninth chooses the room in the cell and the date system, the rest
// is the format code. Every code is parsed; codes Excel would keep are also rendered, for the value
// and for a text.
#include <cstdint>
#include <cstring>
#include <string>

#include "xlsx/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  uint8_t options = data[8];
  std::string code(reinterpret_cast<const char*>(data) + 9, size - 9);
  NumberFormat format = ParseNumberFormat(code);
  if (format.sections.empty()) __builtin_trap();
  if (!IsAcceptableFormatCode(code, nullptr)) return 0;
  double available = (options & 0x7F) == 0x7F ? -1 : (options & 0x7F) / 4.0;
  bool date1904 = options & 0x80;
  std::string shown = FormatCellNumber(value, format, date1904, available);
  // Bounded output: a 255-character code cannot make a text of megabytes.
  if (shown.size() > 64 * 1024) __builtin_trap();
  std::string text = FormatCellText("abc", format, available);
  if (text.size() > 64 * 1024) __builtin_trap();
  return 0;
}
