/*
 * Tests CInfoZip extraction and the error text against real archives built by MakeTestZip. Each
 * test gets a fresh temporary root holding an "install" folder and an "update.zip" path. Extract
 * runs a whole extraction into the install folder and collects the reported codes. The tests cover
 * replacing files and keeping permissions, refusing whole archives, damaged and oversized
 * archives, many entries, a missing target, and message truncation.
 */
#include "archive/info_zip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/test_zip.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class InfoZipTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests from sharing a folder.
    // Anything left from an earlier run is removed first.
    root_ = fs::temp_directory_path() / ("qh-infozip-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "install");
    archive_ = (root_ / "update.zip").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Extracts into the installation folder and returns the codes reported.
  std::vector<int> Extract(std::uint64_t max_bytes = 0) {
    std::vector<int> codes;
    CInfoZip zip([&](const UnzipReport& report) {
      codes.push_back(report.error_code);
      return 0;
    });
    // 0 keeps the default 8 GiB limit of ArchiveLimits.
    if (max_bytes != 0) zip.set_max_total_bytes(max_bytes);
    EXPECT_TRUE(zip.PrepareUnzip());
    EXPECT_TRUE(zip.ExtractAll(archive_, (root_ / "install").string()));
    // Every report reaches the callback exactly once, so the two counts must match.
    EXPECT_EQ(zip.reported_errors(), static_cast<int>(codes.size()));
    return codes;
  }
  // Files whose names show a temporary write was left behind.
  int LeftoverTemporaries() {
    int count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root_))
      if (item.path().filename().string().rfind(".update-", 0) == 0) ++count;
    return count;
  }

  fs::path root_;
  std::string archive_;
};

TEST_F(InfoZipTest, ExtractsAndReplacesFiles) {
  fs::path install = root_ / "install";
  fs::create_directories(install / "bin");
  std::ofstream(install / "bin" / "tool") << "old tool";
  // When the archive records no permission bits for "bin/tool", ExtractAll keeps the replaced
  // file's 0755, which the check on permissions expects.
  fs::permissions(install / "bin" / "tool", fs::perms(0755));
  std::ofstream(install / "keep.txt") << "untouched";
  // "web/" is a folder entry, and "./conf\\global.ini-dist" must be normalized to
  // conf/global.ini-dist, with conf created on the way.
  ASSERT_TRUE(MakeTestZip(archive_, {{"bin/tool", "new tool"},
                                     {"web/", ""},
                                     {"web/index.php", "<?php echo 1;"},
                                     {"./conf\\global.ini-dist", "[version]\n"},
                                     {"run.sh", "#!/bin/sh\n", S_IFREG | 0755}}));
  std::string before = fs::current_path();
  EXPECT_TRUE(Extract().empty());
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(ReadFile(install / "bin" / "tool"), "new tool");
  EXPECT_EQ(fs::status(install / "bin" / "tool").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(ReadFile(install / "web" / "index.php"), "<?php echo 1;");
  EXPECT_EQ(ReadFile(install / "conf" / "global.ini-dist"), "[version]\n");
  EXPECT_EQ(ReadFile(install / "keep.txt"), "untouched");
  EXPECT_EQ(access((install / "run.sh").c_str(), X_OK), 0);
  EXPECT_EQ(LeftoverTemporaries(), 0);
}

TEST_F(InfoZipTest, EntriesLeadingOutOrLinkingAreRefused) {
  // Each entry trips a different rule: "..", absolute path, nested "..", backslash "..", drive
  // letter, and link type. good.txt passes.
  ASSERT_TRUE(MakeTestZip(archive_, {{"../escaped-parent.txt", "x"},
                                     {"/tmp/qh-escaped-absolute.txt", "x"},
                                     {"sub/../../escaped-nested.txt", "x"},
                                     {"..\\escaped-backslash.txt", "x"},
                                     {"C:/escaped-drive.txt", "x"},
                                     {"link", "/etc/passwd", S_IFLNK | 0777},
                                     {"good.txt", "fine"}}));
  // Every refused name in one report, and nothing written, not even the good entry.
  std::vector<std::string> messages;
  CInfoZip zip([&](const UnzipReport& report) {
    EXPECT_EQ(report.error_code, kUnzipRefused);
    messages.push_back(report.message);
    return 0;
  });
  zip.ExtractAll(archive_, (root_ / "install").string());
  ASSERT_EQ(messages.size(), 1u);
  for (const char* name : {"../escaped-parent.txt", "/tmp/qh-escaped-absolute.txt",
                           "sub/../../escaped-nested.txt", "..\\escaped-backslash.txt",
                           "C:/escaped-drive.txt", "link"})
    EXPECT_NE(messages[0].find(std::string(name) + ": "), std::string::npos) << name;
  EXPECT_EQ(messages[0].find("good.txt"), std::string::npos);
  // Nothing at all was written, since any refusal stops the extraction before the first write.
  EXPECT_TRUE(fs::is_empty(root_ / "install"));
  EXPECT_FALSE(fs::exists(root_ / "escaped-parent.txt"));
  EXPECT_FALSE(fs::exists(root_ / "escaped-nested.txt"));
  EXPECT_FALSE(fs::exists(root_ / "escaped-backslash.txt"));
  EXPECT_FALSE(fs::exists("/tmp/qh-escaped-absolute.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "install" / "link")));
}

TEST_F(InfoZipTest, DamagedArchivesAreReported) {
  // The large first entry makes the halfway cut fall inside its data or before the central
  // directory.
  ASSERT_TRUE(MakeTestZip(archive_, {{"a.txt", std::string(100000, 'a')}, {"b.txt", "b"}}));
  std::string whole = ReadFile(archive_);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"not a zip", "plain text"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(archive_, std::ios::binary | std::ios::trunc) << c.bytes;
    // Each damaged form fails at open, and the failure is reported, not thrown.
    EXPECT_FALSE(Extract().empty());
  }
  // A corrupted body is caught by the checksum; the old file stays whole.
  std::ofstream(root_ / "install" / "a.txt") << "old a";
  ASSERT_TRUE(MakeTestZip(archive_, {{"a.txt", std::string(100000, 'a')}}));
  std::string corrupted = ReadFile(archive_);
  corrupted[40] = static_cast<char>(corrupted[40] ^ 0x55);  // inside the compressed data
  std::ofstream(archive_, std::ios::binary | std::ios::trunc) << corrupted;
  EXPECT_FALSE(Extract().empty());
  // The corrupted entry fails while reading into the temporary, so the rename never happens and
  // the old file is kept.
  EXPECT_EQ(ReadFile(root_ / "install" / "a.txt"), "old a");
  EXPECT_EQ(LeftoverTemporaries(), 0);
}

TEST_F(InfoZipTest, OversizedArchiveWritesNothing) {
  ASSERT_TRUE(MakeTestZip(archive_, {{"zeros.bin", std::string(1 << 20, '\0')}, {"b.txt", "b"}}));
  // The declared total of 1,048,577 bytes exceeds 65,536, so the check refuses the archive before
  // extraction and the only report is kUnzipRefused.
  EXPECT_EQ(Extract(64 * 1024), std::vector<int>{kUnzipRefused});
  EXPECT_TRUE(fs::is_empty(root_ / "install"));
}

TEST_F(InfoZipTest, ManyEntries) {
  std::vector<TestZipEntry> entries;
  // 3000 entries is well under the 100,000 limit. None has a folder entry, so "many" is created
  // from the first file's parent.
  for (int i = 0; i < 3000; ++i)
    entries.push_back({"many/f" + std::to_string(i) + ".txt", std::to_string(i)});
  ASSERT_TRUE(MakeTestZip(archive_, entries));
  EXPECT_TRUE(Extract().empty());
  EXPECT_EQ(ReadFile(root_ / "install" / "many" / "f2999.txt"), "2999");
}

TEST_F(InfoZipTest, MissingTargetIsReportedAndCurrentFolderKept) {
  ASSERT_TRUE(MakeTestZip(archive_, {{"a.txt", "a"}}));
  std::string before = fs::current_path();
  std::vector<int> codes;
  CInfoZip zip([&](const UnzipReport& report) {
    codes.push_back(report.error_code);
    return 0;
  });
  // chdir fails, so the only report is kUnzipTargetMissing, and the guard still restores the
  // current folder.
  EXPECT_TRUE(zip.ExtractAll(archive_, (root_ / "absent").string()));
  EXPECT_EQ(codes, std::vector<int>{kUnzipTargetMissing});
  EXPECT_EQ(fs::current_path(), before);
}

TEST(UnzipErrorText, FormatAndLimit) {
  EXPECT_EQ(FormatUnzipError({5, "bad entry"}), "Zip error 5:\nbad entry");
  // 5000 bytes of message are cut by snprintf to 1023, including the prefix.
  EXPECT_EQ(FormatUnzipError({101, std::string(5000, 'm')}).size(), 1023u);
}

}  // namespace
