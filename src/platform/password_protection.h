// Recognises Office documents that cannot be read without their password, from the file itself and
// at once, so that they are refused with a clear message instead of being handed to a converter that
// fails on them after many seconds.
#pragma once

#include <string>
#include <string_view>

enum class PasswordProtection {
  kNone,
  kEncryptedPackage,  // .docx/.xlsx saved with a password: an OLE compound file holding
                      // EncryptionInfo and EncryptedPackage ([MS-OFFCRYPTO] 2.3.4)
  kEncryptedWord,     // .doc whose FIB has fEncrypted set ([MS-DOC] 2.5.2 FibBase)
  kEncryptedExcel,    // .xls whose workbook stream has a FilePass record ([MS-XLS] 2.4.117)
};

// What the file at `path` is; kNone for every file that is not a protected compound file
// (including unreadable and damaged ones, which the normal open reports).
PasswordProtection PasswordProtectionOf(const std::string& path);
// The same for the file's bytes.
PasswordProtection PasswordProtectionOfBytes(std::string_view data);
