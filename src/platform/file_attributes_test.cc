/*
 * Checks ParseDosAttribute against a table of text and binary DOSATTRIB values. It then checks
 * HasFileAttribute on real files in a testing home, first with only names, permissions and a
 * .hidden list, then with DOS words set through setfattr that override those name rules.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "testing_home.h"

namespace fs = std::filesystem;

namespace {

// Builds a byte string from small integers so records can carry NUL bytes.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Tracing two cases: "0x26" plus NUL puts the NUL at 4, so the record is read from 6 and the
// leading 0 in Bytes is the pad byte. "0x2" plus NUL puts it at 3, so the record starts at 4 with
// no pad. "hidden" begins with 'h', is parsed as a bare record and fails with no text fallback.
TEST(ParseDosAttributeTest, ReadsTheFormsSambaWrites) {
  const std::string zero16(16, '\0');
  struct Case {
    const char* what;
    std::string value;
    int64_t expected;
  } cases[] = {
      {"text only", "0x22", 0x22},
      {"text upper case", "0X4", 0x04},
      {"text with NUL", std::string("0x21\0", 5), 0x21},
      {"v3 record after its text", std::string("0x26\0", 5) + Bytes({0, 3, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x26, 0, 0, 0}) + zero16,
       0x26},
      {"v4 record, empty text", Bytes({0, 0, 4, 0, 4, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}) + zero16, 0x06},
      {"v5 record after its text", std::string("0x2\0", 4) + Bytes({5, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}) + zero16, 0x02},
      {"v1 record without text", Bytes({1, 0, 1, 0, 0, 0, 0x27, 0, 0, 0}) + zero16, 0x27},
      {"attrib not valid: the text counts", std::string("0x20\0", 5) + Bytes({0, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}),
       0x20},
      {"record cut short: the text counts", std::string("0x1\0", 4) + Bytes({5, 0, 5, 0}), 0x01},
      {"cut short, no text", Bytes({0, 0, 4, 0, 4, 0}), -1},
      {"unknown version", Bytes({0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}), -1},
      {"not hex", "hidden", -1},
      {"bare prefix", "0x", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDosAttribute(c.value), c.expected) << c.what;
}

// Each test gets its own TestingHome, whose folder holds the files and the .hidden list.
class FileAttributeTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name) {
    std::string path = home_.path() + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  // The DOS attribute extended attribute, written by the attr package's tool as an operator would.
  void SetDosAttrib(const std::string& path, const std::string& value) {
    // As setfattr reads values, a double-quoted value is stored as text and a 0x-prefixed one as
    // raw bytes.
    ASSERT_EQ(RunProcess({"setfattr", "-n", "user.DOSATTRIB", "-v", value, path}, "", 10000), 0);
  }
  // Letters come in the fixed order R, H, S, A, so an expected string such as "RHA" pins both
  // presence and absence.
  std::string Flags(const std::string& path) {
    std::string flags;
    if (HasFileAttribute(path, kAttributeReadOnly)) flags += 'R';
    if (HasFileAttribute(path, kAttributeHidden)) flags += 'H';
    if (HasFileAttribute(path, kAttributeSystem)) flags += 'S';
    if (HasFileAttribute(path, kAttributeArchive)) flags += 'A';
    return flags;
  }

  TestingHome home_;
};

TEST_F(FileAttributeTest, WithoutDosAttributesFollowsTheFileSystem) {
  std::string plain = Make("plain.txt");
  std::string dot = Make(".dot.txt");
  std::string listed = Make("listed.txt");
  std::string readonly = Make("readonly.txt");
  fs::create_directory(home_.path() + "/folder");
  std::ofstream(home_.path() + "/.hidden") << "other\nlisted.txt\n";
  // 0444 clears the owner write bit, which alone makes the file read-only.
  chmod(readonly.c_str(), 0444);

  EXPECT_EQ(Flags(plain), "A");
  EXPECT_EQ(Flags(dot), "HA");
  EXPECT_EQ(Flags(listed), "HA");
  EXPECT_EQ(Flags(readonly), "RA");
  // Folders get no archive bit. In the trailing-slash form, BaseName strips the slash before the
  // name rules apply.
  EXPECT_EQ(Flags(home_.path() + "/folder"), "");
  EXPECT_EQ(Flags(home_.path() + "/folder/"), "");
  // A missing file shows no flags because HasFileAttribute sees -1.
  EXPECT_EQ(Flags(home_.path() + "/missing.txt"), "");
  EXPECT_EQ(GetFileAttributeWord(home_.path() + "/missing.txt"), -1);
}

TEST_F(FileAttributeTest, DosAttributeWordTakesThePlaceOfNameRules) {
  std::string hidden_system = Make("hs.txt");
  std::string dot_not_hidden = Make(".shown.txt");
  std::string binary = Make("binary.txt");
  // 0x6 lacks 0x20, so hs.txt loses the archive bit that a regular file otherwise gets.
  SetDosAttrib(hidden_system, "\"0x6\"");
  // Once a stored word exists, the leading dot no longer hides the file.
  SetDosAttrib(dot_not_hidden, "\"0x20\"");
  // A version 4 record as Samba and ksmbd store it: empty text, version, level, valid flags, attrib.
  SetDosAttrib(binary, "0x00000400040000000100000023000000" + std::string(32, '0'));

  EXPECT_EQ(Flags(hidden_system), "HS");
  EXPECT_EQ(Flags(dot_not_hidden), "A");
  EXPECT_EQ(Flags(binary), "HA");  // read-only comes from the permission bits, not the record
  // 0400 clears owner write, adding R on top of the stored word.
  chmod(binary.c_str(), 0400);
  EXPECT_EQ(Flags(binary), "RHA");
}

}  // namespace
