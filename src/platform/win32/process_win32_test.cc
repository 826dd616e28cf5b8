/*
 * Checks that CommandLine output splits back into the same arguments, that RunProcess returns the
 * child's exit code, runs it in the given folder and gives -1 when no program is found, and that
 * converting an old-format document without LibreOffice fails with a message naming it.
 */
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/document_converter.h"
#include "platform/process.h"
#include "platform/win32/command_line.h"
#include "platform/win32/win32_test_support.h"

namespace {

TEST(WindowsProcess, CommandLinesSplitBackIntoTheSameArguments) {
  const std::vector<std::string> arguments = {
      "program", "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slashes \\\"", "tab\there",
      "C:\\Program Files\\x\\", "\xBF\xBC\xC9\xFA \xB1\x5C"};
  std::wstring line = CommandLine(arguments);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(arguments.size())) << WideToGbk(line);
  // Starts from 1 because CommandLineToArgvW splits the first argument by the program-name rules
  // rather than the quoting rules.
  for (int i = 1; i < count; ++i) EXPECT_EQ(WideToGbk(split[i]), arguments[static_cast<size_t>(i)]) << i;
  LocalFree(split);
}

TEST(WindowsProcess, RunsProgramsAndGivesTheirExitCode) {
  EXPECT_FALSE(FindProgram("cmd").empty());
  EXPECT_TRUE(FindProgram("no-such-program-anywhere").empty());
  WindowsTempDir dir;
  EXPECT_EQ(RunProcess({"cmd", "/c", "exit 3"}, dir.path(), 60000), 3);
  // The file appears in the temporary folder, which shows the working folder reached the child.
  EXPECT_EQ(RunProcess({"cmd", "/c", "echo x> made.txt"}, dir.path(), 60000), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(WidePath(dir / "made.txt"))));
  EXPECT_EQ(RunProcess({"no-such-program-anywhere"}, "", 60000), -1);
}

TEST(WindowsProcess, LegacyDocumentsWithoutLibreOfficeFailNamingIt) {
  // The failure path can only be seen where no converter is installed.
  if (HaveDocumentConverter()) GTEST_SKIP() << "LibreOffice is installed here";
  WindowsTempDir dir;
  WriteGbkNamedFile(dir / "old.doc", "not really a document");
  ConvertedDocument converted = ConvertLegacyDocumentOneShot(dir / "old.doc", "docx");
  EXPECT_EQ(converted.path(), "");
  EXPECT_NE(converted.error().find("LibreOffice"), std::string::npos) << converted.error();
  EXPECT_TRUE(IsLegacyDocumentName("C:\\a\\B.DOC"));
  EXPECT_TRUE(IsLegacyDocumentName("b.xls"));
  EXPECT_FALSE(IsLegacyDocumentName("b.docx"));
}

}  // namespace
