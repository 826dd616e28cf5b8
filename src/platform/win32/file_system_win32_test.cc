/*
 * Checks the Windows file functions against files whose names are not ASCII: existence, limited
 * and whole reads, the regular-file test, attribute bits, and the desktop, home and install
 * folders. Each test works inside its own WindowsTempDir and writes files through
 * WriteGbkNamedFile, so the names reach disk through the UTF-16 conversion the code under test
 * also uses. Where the file system decides a bit on its own, the expected value comes from Windows
 * itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/desktop.h"
#include "platform/file_attributes.h"
#include "platform/program_name.h"
#include "platform/regular_file.h"
#include "platform/win32/win32_test_support.h"

namespace {

const std::string kFilesReportGbk = "\xB1\xA8\xB8\xE6";  // 报告

TEST(WindowsFiles, ExistenceAndReadingUseTheUtf16Name) {
  WindowsTempDir dir;
  std::string file = dir / (kFilesReportGbk + "\\" + kFilesReportGbk + ".txt");
  WriteGbkNamedFile(file, "abc\r\n");
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(PathExists(dir / (kFilesReportGbk + "\\")));  // a folder, trailing separator ignored
  // Forward slashes in the middle of the path must name the same file.
  EXPECT_TRUE(PathExists(dir.path() + "/" + kFilesReportGbk + "/" + kFilesReportGbk + ".txt"));
  EXPECT_FALSE(PathExists(dir / "missing.txt"));
  // 260 bytes is past kMaxPath, so the path is reported absent even though nothing was looked up.
  EXPECT_FALSE(PathExists(dir / std::string(260, 'a')));
  std::string data;
  bool complete = false;
  ASSERT_TRUE(ReadRegularFile(file, 100, &data, &complete));
  EXPECT_EQ(data, "abc\r\n");
  EXPECT_TRUE(complete);
  // A limit of 2 keeps only the first two bytes and marks the read as incomplete.
  ASSERT_TRUE(ReadRegularFile(file, 2, &data, &complete));
  EXPECT_EQ(data, "ab");
  EXPECT_FALSE(complete);
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_FALSE(IsRegularFile(dir / kFilesReportGbk));
  // A folder is not a regular file, so reading it fails.
  EXPECT_FALSE(ReadRegularFile(dir / kFilesReportGbk, 100, &data));
  RegularFile opened(file);
  EXPECT_TRUE(opened.isOpen());
  EXPECT_FALSE(RegularFile(dir / kFilesReportGbk).isOpen());
}

TEST(WindowsFiles, AttributesAreTheOnesWindowsKeeps) {
  WindowsTempDir dir;
  struct Case {
    DWORD set;
    bool read_only, hidden, system;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, false, false, false},
      {FILE_ATTRIBUTE_READONLY, true, false, false},
      {FILE_ATTRIBUTE_HIDDEN, false, true, false},
      {FILE_ATTRIBUTE_SYSTEM, false, false, true},
      {FILE_ATTRIBUTE_ARCHIVE, false, false, false},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true, true, true},
  };
  // Each case gets its own numbered file, and n is printed with any failure to show which case
  // broke.
  int n = 0;
  for (const Case& c : cases) {
    std::string file = dir / (kFilesReportGbk + std::to_string(++n) + ".txt");
    WriteGbkNamedFile(file, "x");
    ASSERT_TRUE(SetFileAttributesW(WidePath(file).c_str(), c.set));
    EXPECT_EQ(HasFileAttribute(file, kAttributeReadOnly), c.read_only) << n;
    EXPECT_EQ(HasFileAttribute(file, kAttributeHidden), c.hidden) << n;
    EXPECT_EQ(HasFileAttribute(file, kAttributeSystem), c.system) << n;
    // Whether the archive bit stays after another attribute is set is the file system's affair (Wine
    // keeps it on every file); what Windows reports is what is graded.
    bool archive = (GetFileAttributesW(WidePath(file).c_str()) & FILE_ATTRIBUTE_ARCHIVE) != 0;
    EXPECT_EQ(HasFileAttribute(file, kAttributeArchive), archive) << n;
    if (c.set == FILE_ATTRIBUTE_ARCHIVE) EXPECT_TRUE(archive);
  }
  // A missing file gives -1 as its attribute word and reports no attribute as set.
  EXPECT_EQ(GetFileAttributeWord(dir / "missing.txt"), -1);
  EXPECT_FALSE(HasFileAttribute(dir / "missing.txt", kAttributeArchive));
  EXPECT_FALSE(HasFileAttribute(dir.path(), kAttributeHidden));
}

TEST(WindowsFiles, DesktopAndProgramFolders) {
  std::string desktop = GetDesktopFolder();
  ASSERT_FALSE(desktop.empty());
  wchar_t expected[MAX_PATH];
  ASSERT_EQ(GetEnvironmentVariableW(L"USERPROFILE", expected, MAX_PATH) > 0, true);
  EXPECT_EQ(UserHomeFolder(), WideToGbk(expected));
  // The desktop folder must lie under the user's home folder, which comes from USERPROFILE.
  EXPECT_EQ(desktop.rfind(UserHomeFolder(), 0), 0u) << desktop;
  // Holds only when QUIZHOST_INSTALL_DIR is unset or points at the folder the test program runs
  // from.
  EXPECT_TRUE(PathExists(InstallDir() + "\\" + ProgramName() + ".exe")) << InstallDir();
}

}  // namespace
