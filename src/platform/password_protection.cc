#include "platform/password_protection.h"

#include "platform/compound_file.h"

namespace {

constexpr size_t kMaxStreamPrefix = 1u << 20;  // bytes of a workbook stream searched for FilePass

PasswordProtection Check(CompoundFile::ReadAt read) {
  CompoundFile file(std::move(read));
  if (!file.open()) return PasswordProtection::kNone;
  if (file.find(u"EncryptionInfo") && file.find(u"EncryptedPackage")) return PasswordProtection::kEncryptedPackage;
  if (const CompoundFile::Entry* word = file.find(u"WordDocument")) {
    // FibBase: wIdent 0xA5EC, then at offset 0x0A the flags whose bit 8 is fEncrypted (set for both
    // RC4 encryption and XOR obfuscation).
    std::string fib = file.stream(*word, 32);
    if (LittleEndian16(fib, 0) == 0xA5EC && (LittleEndian16(fib, 0x0A) & 0x0100)) return PasswordProtection::kEncryptedWord;
    return PasswordProtection::kNone;
  }
  const CompoundFile::Entry* book = file.find(u"Workbook");
  if (!book) book = file.find(u"Book");
  if (book) {
    // The workbook globals: records of type and length; a FilePass record before the globals' EOF
    // means the rest is encrypted.
    std::string data = file.stream(*book, kMaxStreamPrefix);
    for (size_t at = 0; at + 4 <= data.size();) {
      uint16_t type = LittleEndian16(data, at), length = LittleEndian16(data, at + 2);
      if (type == 0x002F) return PasswordProtection::kEncryptedExcel;
      if (type == 0x000A) break;
      at += 4 + length;
    }
  }
  return PasswordProtection::kNone;
}

}  // namespace

PasswordProtection PasswordProtectionOf(const std::string& path) { return Check(ReadFromFile(path)); }

PasswordProtection PasswordProtectionOfBytes(std::string_view data) { return Check(ReadFromBytes(data)); }
