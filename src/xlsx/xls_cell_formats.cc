/*
 * Finds the built-in number formats of one sheet's cells in a BIFF8 workbook. It reads the
 * Workbook stream of a compound file and walks its records twice. The first pass covers the
 * globals: it collects the format ids that FORMAT records define, the format id of each XF in
 * order, and the stream offset of the named sheet. The second pass starts at that offset and maps
 * each cell record's XF index to a format id. The first pass must finish before the second,
 * because the cell lookup depends on both tables it fills.
 */
#include "xlsx/xls_cell_formats.h"

#include <set>
#include <vector>

#include "common/text.h"
#include "platform/code_page.h"
#include "platform/compound_file.h"

namespace {

// Upper bound on the bytes read from the Workbook stream.
constexpr size_t kMaxWorkbookStream = 64u << 20;
// Cap on the entries of the result; `add` ignores every cell after this many.
constexpr size_t kMaxCells = 1u << 20;
// Format ids below this one are built-in ids unless a FORMAT record redefines them.
constexpr int kFirstCustomFormat = 164;

// BIFF8 record types ([MS-XLS] 2.3).
enum : uint16_t {
  kBof = 0x0809, kEof = 0x000A, kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085,
  kNumber = 0x0203, kRk = 0x027E, kLabelSst = 0x00FD, kLabel = 0x0204, kBlank = 0x0201,
  kBoolErr = 0x0205, kFormula = 0x0006, kRString = 0x00D6, kMulRk = 0x00BD, kMulBlank = 0x00BE,
};

struct Record {
  uint16_t type;
  std::string_view data;
};

// The records from `at` on, until `visit` returns false or the stream ends.
template <typename F>
void ForEachRecord(std::string_view stream, size_t at, F&& visit) {
  // Each record has a 4-byte header, a 16-bit type and then a 16-bit length, followed by `length`
  // bytes of data; the walk ends when a header no longer fits.
  while (at + 4 <= stream.size()) {
    uint16_t type = LittleEndian16(stream, at), length = LittleEndian16(stream, at + 2);
    // A truncated record ends the walk rather than yielding partial data.
    if (at + 4 + length > stream.size()) return;
    if (!visit(Record{type, stream.substr(at + 4, length)})) return;
    at += 4 + length;
  }
}

// ShortXLUnicodeString: cch, a flags byte whose bit 0 says two-byte characters, the characters.
std::string SheetName(std::string_view s) {
  if (s.size() < 2) return "";
  size_t count = static_cast<unsigned char>(s[0]);
  bool wide = s[1] & 1;
  std::u16string name;
  for (size_t i = 0; i < count; ++i) {
    // Characters start after the two header bytes; for example, with wide characters, character 3
    // sits at byte 8.
    size_t at = 2 + (wide ? 2 * i : i);
    if (at + (wide ? 2 : 1) > s.size()) break;
    name += wide ? static_cast<char16_t>(LittleEndian16(s, at)) : static_cast<char16_t>(static_cast<unsigned char>(s[at]));
  }
  return Utf16ToUtf8(name);
}

}  // namespace

std::map<std::pair<int, int>, int> ReadXlsBuiltinFormats(const std::string& path, const std::string& sheet_utf8) {
  std::map<std::pair<int, int>, int> out;
  CompoundFile file(ReadFromFile(path));
  if (!file.open()) return out;
  const CompoundFile::Entry* book = file.find(u"Workbook");
  if (!book) return out;
  std::string stream = file.stream(*book, kMaxWorkbookStream);

  // The globals: the defined formats, the format of every XF, and where each sheet starts.
  std::set<int> defined;
  std::vector<int> xf_format;
  size_t sheet_at = std::string::npos;
  bool first = true;
  ForEachRecord(stream, 0, [&](const Record& r) {
    // A stream that does not open with BOF yields nothing, so `sheet_at` stays npos and the
    // function returns an empty map.
    if (first && r.type != kBof) return false;
    first = false;
    // The position of an XF in `xf_format` is its ixfe, the index that cell records carry.
    if (r.type == kFormat) defined.insert(LittleEndian16(r.data, 0));
    else if (r.type == kXf) xf_format.push_back(LittleEndian16(r.data, 2));
    else if (r.type == kBoundSheet && sheet_at == std::string::npos && SheetName(r.data.substr(6)) == sheet_utf8)
      sheet_at = LittleEndian32(r.data, 0);
    // The first EOF ends the globals substream.
    return r.type != kEof;
  });
  if (sheet_at == std::string::npos || sheet_at >= stream.size()) return out;

  auto add = [&](uint16_t row, uint16_t col, uint16_t xf) {
    // An XF index beyond the XF records read is skipped.
    if (xf >= xf_format.size() || out.size() >= kMaxCells) return;
    int id = xf_format[xf];
    // Rows and columns become 1-based; for example, row 0, column 0 with an XF whose format is 14,
    // not redefined, stores (1,1) -> 14. A later record for the same cell overwrites it.
    if (id < kFirstCustomFormat && !defined.count(id)) out[{row + 1, col + 1}] = id;
  };
  // The sheet's substream; charts embedded in it bring their own BOF..EOF.
  int depth = 0;
  // The sheet's own BOF raises `depth` to 1; an embedded chart's BOF raises it to 2, so that
  // chart's records are not taken as cells.
  ForEachRecord(stream, sheet_at, [&](const Record& r) {
    const std::string_view d = r.data;
    switch (r.type) {
      case kBof: ++depth; break;
      case kEof: --depth; break;
      case kNumber: case kRk: case kLabelSst: case kLabel: case kBlank: case kBoolErr: case kFormula: case kRString:
        // Each of these records begins with rw, col, ixfe.
        if (depth == 1) add(LittleEndian16(d, 0), LittleEndian16(d, 2), LittleEndian16(d, 4));
        break;
      case kMulRk: case kMulBlank: {
        // rw, colFirst, then an ixfe (MulBlank) or ixfe + RK value (MulRk) per column, colLast.
        if (depth != 1 || d.size() < 6) break;
        size_t step = r.type == kMulRk ? 6 : 2;
        uint16_t row = LittleEndian16(d, 0), col = LittleEndian16(d, 2);
        // The final 2 bytes (colLast) are left out; for example, a MulRk of 18 bytes yields
        // columns at 4 and 10, and stops at 16 because 24 > 18.
        for (size_t at = 4; at + step + 2 <= d.size(); at += step, ++col) add(row, col, LittleEndian16(d, at));
        break;
      }
      default: break;
    }
    // The walk stops when the sheet's EOF returns `depth` to 0, or at once if the record at
    // `sheet_at` is not a BOF.
    return depth > 0;
  });
  return out;
}
