/*
 * Exercises the file helpers against temporary folders: PathExists limits, the InstallDir
 * override, stamp equality across an atomic rewrite, symlink resolution and unique temporary
 * folders.
 */
#include "platform/file_system.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(PathExists, FilesFoldersAndLimits) {
  TempDir dir;
  WriteFile(dir / "f.txt", "x");
  EXPECT_TRUE(PathExists(dir / "f.txt"));
  EXPECT_TRUE(PathExists(dir.path()));
  // Trailing separators are ignored.
  EXPECT_TRUE(PathExists(dir.path() + "///"));
  EXPECT_FALSE(PathExists(dir / "nope"));
  EXPECT_FALSE(PathExists(""));
  std::string deep = dir.path();
  while (deep.size() <= 259) deep += "/d";
  std::filesystem::create_directories(deep);
  EXPECT_FALSE(PathExists(deep));  // longer than 259 bytes
  EXPECT_TRUE(PathExists("/"));
}

TEST(InstallDir, IsTheProgramFolderUnlessOverridden) {
  {
    // An empty value counts as unset, so the executable's own folder is expected.
    ScopedEnv unset("QUIZHOST_INSTALL_DIR", "");
    EXPECT_EQ(InstallDir(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
  }
  ScopedEnv env("QUIZHOST_INSTALL_DIR", "/opt/quizhost/");
  EXPECT_EQ(InstallDir(), "/opt/quizhost");
}

TEST(FileStamp, TellsARewriteFromTheSameFile) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path, "[s]\nk=1\n");
  FileStamp first, again, rewritten;
  ASSERT_TRUE(ReadFileStamp(path, &first));
  ASSERT_TRUE(ReadFileStamp(path, &again));
  EXPECT_TRUE(first.regular);
  // "[s]\nk=1\n" is 8 bytes.
  EXPECT_EQ(first.size, 8u);
  EXPECT_EQ(first, again);
  ASSERT_TRUE(ReplaceFileAtomically(path, "[s]\nk=22\n"));
  ASSERT_TRUE(ReadFileStamp(path, &rewritten));
  // The rename gives the file a new inode and its size becomes 9, so the stamps differ.
  EXPECT_NE(first, rewritten);
  EXPECT_EQ(ReadFile(path), "[s]\nk=22\n");
  FileStamp folder;
  ASSERT_TRUE(ReadFileStamp(dir.path(), &folder));
  EXPECT_FALSE(folder.regular);
  EXPECT_FALSE(ReadFileStamp(dir / "absent", &folder));
}

TEST(RealPath, ResolvesLinksAndReportsAbsence) {
  TempDir dir;
  WriteFile(dir / "target", "x");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  // RealPath resolves every link on the way, so the expectation is the canonical target rather
  // than dir/target.
  EXPECT_EQ(RealPath(dir / "link"), std::filesystem::canonical(dir / "target").string());
  EXPECT_EQ(RealPath(dir / "absent"), "");
}

TEST(MakeTemporaryFolder, GivesANewFolderEachTime) {
  std::string a = MakeTemporaryFolder("quizhost-test-");
  std::string b = MakeTemporaryFolder("quizhost-test-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::is_directory(a));
  // rfind from position 0 checks that the folder name starts with the prefix.
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("quizhost-test-", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(a));
  std::filesystem::remove_all(a);
  std::filesystem::remove_all(b);
}

}  // namespace
