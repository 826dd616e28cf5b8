// Signed update archives. The maker signs, with an Ed25519 key, the text
//   "quizhost-update\n" + version + "\n" + SHA-256 of the archive (64 lower-case hex digits) + "\n"
// so a signature binds the archive to its version and cannot be replayed under another one. The
// check reply carries it as "<key id>:<base64 of the 64-byte signature>" after the SHA-256.
//
// The installation trusts the public keys in conf/update-keys/, one PEM file per key ("*.pem"), so
// keys can be added and retired one by one. A key's id is the first 16 hexadecimal digits of the
// SHA-256 of its raw 32-byte public key; it is computed from the key itself, so the file name is
// free (tools/update-release.sh names each file after its id).
#pragma once

#include <map>
#include <string>

// Folder of the trusted keys below the installation folder.
inline constexpr char kUpdateKeysFolder[] = "conf/update-keys";

// Key id -> raw 32-byte public key, from every readable Ed25519 PEM file in `folder`. Files that
// are not such keys are skipped (and logged).
std::map<std::string, std::string> LoadUpdateKeys(const std::string& folder);

// The id of a raw 32-byte Ed25519 public key.
std::string UpdateKeyId(const std::string& raw_public_key);

// The exact bytes that are signed.
std::string UpdateSignedText(const std::string& version, const std::string& sha256_hex);

enum class SignatureCheck {
  kValid,
  kMissing,       // no signature field
  kMalformed,     // not "<id>:<base64>", bad base64, or not 64 bytes
  kUnknownKey,    // no trusted key has that id
  kBadSignature,  // does not verify
};

// Checks `field` (the reply's signature field) against `keys`.
SignatureCheck VerifyUpdateSignature(const std::map<std::string, std::string>& keys,
                                     const std::string& field, const std::string& version,
                                     const std::string& sha256_hex);

// A short English reason for the log.
const char* SignatureCheckReason(SignatureCheck check);

// Strict base64 (RFC 4648, padding required, no blanks); false on any other byte.
bool DecodeBase64(const std::string& text, std::string* bytes);
