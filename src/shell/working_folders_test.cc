#include "shell/working_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/fixed_texts.h"
#include "common/ini_file.h"

namespace {

namespace fs = std::filesystem;

class WorkingFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quizhost-folders-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "install/conf");
    setenv("QUIZHOST_INSTALL_DIR", (dir_ / "install").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUIZHOST_INSTALL_DIR");
    fs::remove_all(dir_);
  }
  // The configuration with drive C: mapped into the test folder; `extra` in GBK.
  void Write(const std::string& extra) {
    std::ofstream(dir_ / "install/conf/global.ini")
        << "[drives]\nc=" << (dir_ / "c").string() << "\n" << extra;
  }

  fs::path dir_;
};

TEST_F(WorkingFoldersTest, CandidateSubFoldersScratchAndDownloadFolders) {
  Write("[personal_exam]\npath=C:\\exam\nsubpath=word,excel\n[download]\npath=\n");
  IniFile config;
  std::string download = DownloadFolder(config);
  EXPECT_EQ(download, (dir_ / "install/update").string());
  CreateWorkingFolders(config, download);
  for (const char* folder : {"c/exam", "c/exam/word", "c/exam/excel", "c/WORK", "install/update"}) {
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
  // Paths are GBK inside the system, so the name on disk is in GBK too.
  EXPECT_TRUE(fs::is_directory(dir_ / "c" / FixedText(TextId::kDefaultCandidateFolder).substr(3)));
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

}  // namespace
