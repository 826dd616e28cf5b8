// Signed update archives. The maker signs, with an Ed25519 key, a statement about the archive. The
// second form, which installations with trusted keys require,
//   "quizhost-update-2\n" + version + "\n" + sequence + "\n" + expires + "\n" + SHA-256 + "\n"
// binds the archive (its SHA-256, 64 lower-case hex digits) to its version, to its place in the
// release order (sequence: a positive decimal integer that grows with every release) and to a time
// after which the statement is stale (expires: UTC, "YYYY-MM-DDTHH:MM:SSZ"). An installation refuses
// a release whose sequence is not above the one it runs, so an old signed release cannot be
// installed over a newer one, and a statement past its expiry, so an old answer cannot be replayed
// for ever. The first form
//   "quizhost-update\n" + version + "\n" + SHA-256 + "\n"
// has neither; only builds that allow unsigned updates accept it. The check reply carries the
// signature as "<key id>:<base64 of the 64-byte signature>" after the SHA-256, and the sequence and
// expiry of the second form after the signature.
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

// Key files larger than this are not keys (an Ed25519 public key in PEM is 113 bytes).
inline constexpr std::size_t kMaxKeyFileBytes = 4096;

// Key id -> raw 32-byte public key, from every Ed25519 PEM file in `folder`. Only regular files of
// at most kMaxKeyFileBytes are read, and none is waited for; others are skipped (and logged).
// `folder_found` tells whether the folder exists.
std::map<std::string, std::string> LoadUpdateKeys(const std::string& folder, bool* folder_found = nullptr);

// The id of a raw 32-byte Ed25519 public key.
std::string UpdateKeyId(const std::string& raw_public_key);

// The exact bytes that are signed: the first form, and the second.
std::string UpdateSignedText(const std::string& version, const std::string& sha256_hex);
std::string UpdateStatementText(const std::string& version, const std::string& sequence,
                                const std::string& expires, const std::string& sha256_hex);

// A UTC time "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970; false when it is not exactly that form
// or not a real date.
bool ParseUtcTime(const std::string& text, long long* seconds);

enum class SignatureCheck {
  kValid,
  kMissing,       // no signature field
  kMalformed,     // not "<id>:<base64>", bad base64, or not 64 bytes
  kUnknownKey,    // no trusted key has that id
  kBadSignature,  // does not verify
};

// Checks `field` (the reply's signature field) against `keys` as a signature of `signed_text`.
SignatureCheck VerifyUpdateSignature(const std::map<std::string, std::string>& keys,
                                     const std::string& field, const std::string& signed_text);

// A short English reason for the log.
const char* SignatureCheckReason(SignatureCheck check);

// Strict base64 (RFC 4648, padding required, no blanks); false on any other byte.
bool DecodeBase64(const std::string& text, std::string* bytes);
