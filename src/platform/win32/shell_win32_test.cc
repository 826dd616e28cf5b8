#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/shortcut.h"
#include "platform/trash.h"
#include "platform/win32/recycle_bin_records.h"
#include "platform/win32/win32_test_support.h"

namespace {

const std::string kShellReportGbk = "\xB1\xA8\xB8\xE6";  // 报告

TEST(WindowsShell, ShortcutsResolveThroughTheLinkObject) {
  WindowsTempDir dir;
  std::string target = dir / (kShellReportGbk + ".txt");
  WriteGbkNamedFile(target, "x");
  std::string link = dir / (kShellReportGbk + ".lnk");
  MakeShellLink(link, target);
  std::string resolved;
  ASSERT_TRUE(ResolveShortcut(link, &resolved));
  EXPECT_EQ(resolved, target);

  std::string folder_link = dir / "folder.lnk";
  MakeShellLink(folder_link, dir.path());
  ASSERT_TRUE(ResolveShortcut(folder_link, &resolved));
  EXPECT_EQ(resolved, dir.path());

  // Not links: a text file, a missing file, an empty name.
  resolved = "unchanged";
  EXPECT_FALSE(ResolveShortcut(target, &resolved));
  EXPECT_EQ(resolved, "");
  EXPECT_FALSE(ResolveShortcut(dir / "missing.lnk", &resolved));
  EXPECT_FALSE(ResolveShortcut("", &resolved));
}

TEST(WindowsShell, ItemsDeletedThroughTheShellAreInTheRecycleBin) {
  WindowsTempDir dir;
  // The process ID and tick count make names that no earlier run can have left in the bin.
  std::string unique = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  std::string file = kShellReportGbk + "-" + unique + ".txt";
  std::string folder = "folder-" + unique;
  WriteGbkNamedFile(dir / file, "content");
  WriteGbkNamedFile(dir / (folder + "\\inner.txt"), "content");
  // Checked before deleting, so the later match comes from this deletion.
  EXPECT_FALSE(IsInRecycleBin(file));
  DeleteToRecycleBin(dir / file);
  DeleteToRecycleBin(dir / folder);
  EXPECT_TRUE(IsInRecycleBin(file));
  EXPECT_TRUE(IsInRecycleBin(folder));
  // Items inside a deleted folder are not listed on their own.
  EXPECT_FALSE(IsInRecycleBin("inner.txt"));
  EXPECT_FALSE(IsInRecycleBin(kShellReportGbk + "-" + unique));  // the whole name, extension included
  EXPECT_FALSE(IsInRecycleBin("never-deleted-" + unique + ".txt"));
  EXPECT_FALSE(IsInRecycleBin(""));
}

// A record in the layout Windows writes: version 1 with a fixed 260-character path, version 2 with
// a counted one.
std::string Record(uint64_t version, const std::wstring& original) {
  std::string out;
  auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(version, 8);
  put(12345, 8);                   // size of the deleted item
  put(0x01D9000000000000ull, 8);   // FILETIME of the deletion
  // For version 2 the count includes the closing zero, and the rest of a version 1 path area is
  // zero-filled.
  size_t chars = version == 1 ? 260 : original.size() + 1;
  if (version == 2) put(chars, 4);
  for (size_t i = 0; i < chars; ++i) put(i < original.size() ? original[i] : 0, 2);
  return out;
}

TEST(WindowsShell, RecycleBinRecordsOfBothVersionsGiveTheOriginalName) {
  const std::wstring report = L"C:\\Users\\me\\Desktop\\\u62A5\u544A.txt";
  EXPECT_EQ(RecycleBinRecordPath(Record(1, report)), report);
  EXPECT_EQ(RecycleBinRecordPath(Record(2, report)), report);
  // Version 3 is unknown, so no path comes back.
  EXPECT_EQ(RecycleBinRecordPath(Record(3, report)), L"");
  // 100 bytes is less than the 544 that version 1 needs.
  EXPECT_EQ(RecycleBinRecordPath(Record(1, report).substr(0, 100)), L"");  // cut short
  std::string overlong = Record(2, report);
  // Byte 24 is the low byte of the count. 0x7F asks for 127 characters, which need 282 bytes, but
  // the record has only 24 + 4 + 2 × 27 = 82.
  overlong[24] = '\x7F';  // a count far beyond the record's end
  EXPECT_EQ(RecycleBinRecordPath(overlong), L"");

  WindowsTempDir bin;
  // The $R files and the $REF34GH folder do not match $I* and are never read. "not a record" is
  // shorter than a header, so it gives no name.
  WriteGbkNamedFile(bin / "$IAB12CD.txt", Record(2, report));
  WriteGbkNamedFile(bin / "$RAB12CD.txt", "content");
  WriteGbkNamedFile(bin / "$IEF34GH", Record(1, L"D:\\work\\old folder\\"));
  WriteGbkNamedFile(bin / "$REF34GH\\inner.txt", "content");
  WriteGbkNamedFile(bin / "$IXXXXXX.txt", "not a record");
  std::vector<std::string> names = RecycleBinRecordNames(bin.path());
  std::sort(names.begin(), names.end());
  // The trailing backslash of the folder record still yields "old folder". The names are sorted
  // first because search order is not fixed.
  EXPECT_EQ(names, (std::vector<std::string>{"old folder", kShellReportGbk + ".txt"}));
}

}  // namespace
