#include "shell/working_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/fixed_texts.h"
#include "platform/ini_store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class WorkingFoldersTest : public ::testing::Test {
 protected:
  // The configuration with drive C: mapped into the test folder; `extra` in GBK.
  void Write(const std::string& extra) {
    WriteFile((dir_ / "install/conf/global.ini").string(), "[drives]\nc=" + (dir_ / "c").string() + "\n" + extra);
  }

  TempDir temp_;
  fs::path dir_ = temp_.path();
  ScopedEnv install_dir_{"QUIZHOST_INSTALL_DIR", temp_ / "install"};
};

TEST_F(WorkingFoldersTest, CandidateSubFoldersScratchAndDownloadFolders) {
  Write("[personal_exam]\npath=C:\\exam\nsubpath=word,excel\n[download]\npath=\n");
  IniFile config;
  std::string download = DownloadFolder(config);
  EXPECT_EQ(download, (dir_ / "install/download").string());
  CreateWorkingFolders(config, download);
  for (const char* folder : {"c/exam", "c/exam/word", "c/exam/excel", "c/WORK", "install/download"}) {
    EXPECT_TRUE(fs::is_directory(dir_ / folder)) << folder;
  }
}

TEST_F(WorkingFoldersTest, DefaultCandidateFolderAndConfiguredDownloadFolder) {
  Write("[download]\npath=downloads\\new\n");
  IniFile config;
  EXPECT_EQ(CandidateFolder(config), FixedText(TextId::kDefaultCandidateFolder));
  std::string download = DownloadFolder(config);
  EXPECT_EQ(download, (dir_ / "install/downloads/new").string());
  CreateWorkingFolders(config, download);
  // Paths are GBK inside the system; the folder is made under its UTF-8 name, as the desktop shows it.
  EXPECT_TRUE(fs::is_directory(dir_ / "c" / "考生文件夹"));
  // One level at a time: "downloads" is missing, so "downloads/new" is not made.
  EXPECT_FALSE(fs::exists(dir_ / "install/downloads"));
}

TEST_F(WorkingFoldersTest, ExistingFoldersAndOddSubpathsAreHarmless) {
  Write("[personal_exam]\npath=C:\\exam\nsubpath= a ,,b\n");
  fs::create_directories(dir_ / "c/exam");
  std::ofstream(dir_ / "c/exam/keep.txt") << "kept";
  IniFile config;
  CreateWorkingFolders(config, DownloadFolder(config));
  // The splitter trims the whole list, not its tokens: "a " and ",b" are created, nothing is removed.
  EXPECT_TRUE(fs::is_directory(dir_ / "c/exam/a "));
  EXPECT_TRUE(fs::is_directory(dir_ / "c/exam/,b"));
  EXPECT_TRUE(fs::exists(dir_ / "c/exam/keep.txt"));
}

// A drive set as "~/C盘" (GBK in the configuration) is made below the home folder under its UTF-8
// name; a drive folder that cannot be made (a file stands in its way) stops nothing else.
TEST_F(WorkingFoldersTest, HomeDriveFolderAndDriveThatCannotBeMade) {
  ScopedEnv home("HOME", (dir_ / "home").string());
  WriteFile((dir_ / "install/conf/global.ini").string(),
            "[drives]\nc=~/C\xC5\xCC\nd=" + (dir_ / "blocked/d").string() +
                "\n[personal_exam]\npath=D:\\exam\n");
  WriteFile((dir_ / "blocked").string(), "a file, not a folder");
  IniFile config;
  std::string download = DownloadFolder(config);
  CreateWorkingFolders(config, download);
  EXPECT_TRUE(fs::is_directory(dir_ / "home" / "C盘" / "WORK"));
  EXPECT_FALSE(fs::exists(dir_ / "blocked/d"));
  EXPECT_EQ(ReadFile((dir_ / "blocked").string()), "a file, not a folder");
  EXPECT_TRUE(fs::is_directory(download));
}

}  // namespace
