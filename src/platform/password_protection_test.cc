/*
 * Checks password detection on office files saved here and on shared fixtures, and checks that
 * damaged compound files are never reported as protected.
 */
#include "platform/password_protection.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

std::string MadeHere(const std::string& name) {
  // QUIZHOST_SOURCE_DIR is a compile-time path to the source tree. These fixtures ship with it.
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/office/" + name;
}

struct ProtectionCase {
  const char* file;
  PasswordProtection expected;
};

// Files LibreOffice saved here, protected and not, binary ones included.
TEST(PasswordProtection, RecognisesProtectedFilesMadeHere) {
  const ProtectionCase cases[] = {
      {"lo-protected.doc", PasswordProtection::kEncryptedWord},
      {"lo-protected.xls", PasswordProtection::kEncryptedExcel},
      {"lo-text.doc", PasswordProtection::kNone},
      {"lo-numbers.xls", PasswordProtection::kNone},
      {"no-such-file.docx", PasswordProtection::kNone},
  };
  for (const ProtectionCase& c : cases) EXPECT_EQ(PasswordProtectionOf(MadeHere(c.file)), c.expected) << c.file;
}

// Files Word and Excel saved.
TEST(PasswordProtection, RecognisesProtectedOfficeFiles) {
  // Skipped when the shared office fixtures are not present.
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  const ProtectionCase cases[] = {
      {"bug53475-password-is-solrcell.docx", PasswordProtection::kEncryptedPackage},
      {"SampleDoc.doc", PasswordProtection::kNone},
      {"Formatting.xls", PasswordProtection::kNone},
      {"SampleDoc.docx", PasswordProtection::kNone},
  };
  for (const ProtectionCase& c : cases)
    EXPECT_EQ(PasswordProtectionOf(SharedFixture(std::string("office/") + c.file)), c.expected) << c.file;
}

TEST(PasswordProtection, DamagedCompoundFilesAreNotProtected) {
  SKIP_WITHOUT_SHARED_FIXTURES("office");
  std::string encrypted = ReadFile(SharedFixture("office/bug53475-password-is-solrcell.docx"));
  ASSERT_EQ(PasswordProtectionOfBytes(encrypted), PasswordProtection::kEncryptedPackage);
  // Cut short, or with every FAT entry pointing at itself (chains that never end): answered, and
  // not taken as protected, so the normal open reports the damage.
  EXPECT_EQ(PasswordProtectionOfBytes(encrypted.substr(0, 600)), PasswordProtection::kNone);
  std::string looped = encrypted;
  // The compound file header's list of FAT sectors starts at 0x4C. Its low 16 bits, in
  // little-endian order, give the first FAT sector here.
  uint32_t first_fat = static_cast<unsigned char>(looped[0x4C]) | static_cast<unsigned char>(looped[0x4D]) << 8;
  // Sector n starts at (n + 1) * 512, because the 512-byte header comes before sector 0.
  size_t fat_at = (static_cast<size_t>(first_fat) + 1) * 512;
  // 128 four-byte entries fill one 512-byte FAT sector. Each entry is set to its own index, so
  // every chain points back at itself.
  for (size_t i = 0; i < 128; ++i) {
    uint32_t self = static_cast<uint32_t>(i);
    for (int b = 0; b < 4; ++b) looped[fat_at + 4 * i + b] = static_cast<char>(self >> (8 * b));
  }
  EXPECT_EQ(PasswordProtectionOfBytes(looped), PasswordProtection::kNone);
  // A header-sized block of zero bytes is also answered with kNone.
  EXPECT_EQ(PasswordProtectionOfBytes(std::string(512, '\0')), PasswordProtection::kNone);
}

}  // namespace
