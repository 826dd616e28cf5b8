/*
 * Loads trusted Ed25519 public keys from a folder of PEM files, builds the exact text an update
 * signature covers, and checks a "<id>:<base64>" signature field against it. LoadUpdateKeys keys
 * each raw 32-byte key by the id UpdateKeyId derives from it. VerifyUpdateSignature splits the
 * field, decodes it with DecodeBase64, finds the key by lower-cased id in that map, and verifies
 * the signature with OpenSSL over UpdateSignedText. SignatureCheckReason turns the outcome into
 * log text.
 */
#include "update_client/update_signature.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/log.h"

namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Each byte becomes two lower-case digits, high nibble first; for example, 0xA5 becomes "a5".
std::string Hex(const unsigned char* data, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(kHex[data[i] >> 4]);
    hex.push_back(kHex[data[i] & 15]);
  }
  return hex;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The raw public key of an Ed25519 PEM file, or empty.
std::string ReadPublicKey(const std::string& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return "";
  Pkey key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  // A PEM file that parses but holds another key type, such as RSA, yields empty, the same as an
  // unreadable file.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return "";
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1 || length != sizeof raw) return "";
  return std::string(reinterpret_cast<char*>(raw), length);
}

}  // namespace

std::string UpdateKeyId(const std::string& raw_public_key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(raw_public_key.data(), raw_public_key.size(), digest, &length, EVP_sha256(),
                 nullptr) != 1)
    return "";
  // Only the first 8 of SHA-256's 32 digest bytes are kept, so every id is 16 lower-case hex
  // digits.
  return Hex(digest, 8);
}

std::map<std::string, std::string> LoadUpdateKeys(const std::string& folder) {
  std::map<std::string, std::string> keys;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return keys;
  while (dirent* item = readdir(dir.get())) {
    std::string name = item->d_name;
    // This skips "." and "..", and also a bare ".pem", because at least one character must precede
    // the suffix.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
    std::string raw = ReadPublicKey(folder + "/" + name);
    if (raw.empty()) {
      LogLine("update keys: " + folder + "/" + name + " is not an Ed25519 public key; skipped");
      continue;
    }
    // Two files holding the same key collapse into one entry.
    keys[UpdateKeyId(raw)] = raw;
  }
  return keys;
}

std::string UpdateSignedText(const std::string& version, const std::string& sha256_hex) {
  // The hash is lower-cased so that upper- and lower-case hex sign the same text; the version is
  // used exactly as given.
  return "quizhost-update\n" + version + "\n" + Lower(sha256_hex) + "\n";
}

bool DecodeBase64(const std::string& text, std::string* bytes) {
  bytes->clear();
  // An empty string passes and yields no bytes.
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    // '=' is accepted only in the last quartet. A '=' anywhere else maps to -1 and fails. For
    // example, "TWE=" gives pad 1, bits 19<<18|22<<12|4<<6, and the bytes "Ma".
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) {
      int v = k >= 4 - pad ? 0 : value(text[i + k]);
      if (v < 0) return false;
      bits = bits << 6 | static_cast<unsigned>(v);
    }
    bytes->push_back(static_cast<char>(bits >> 16));
    if (pad < 2) bytes->push_back(static_cast<char>(bits >> 8 & 0xFF));
    if (pad < 1) bytes->push_back(static_cast<char>(bits & 0xFF));
  }
  return true;
}

SignatureCheck VerifyUpdateSignature(const std::map<std::string, std::string>& keys,
                                     const std::string& field, const std::string& version,
                                     const std::string& sha256_hex) {
  // The checks run in a fixed order (missing, malformed, unknown key, bad signature), so a
  // malformed field by an unknown key reports kMalformed.
  if (field.empty()) return SignatureCheck::kMissing;
  std::size_t colon = field.find(':');
  if (colon == std::string::npos) return SignatureCheck::kMalformed;
  std::string signature;
  if (!DecodeBase64(field.substr(colon + 1), &signature) || signature.size() != 64)
    return SignatureCheck::kMalformed;
  // Ids from LoadUpdateKeys are lower-case hex, so lower-casing the field's id makes the lookup
  // case-insensitive.
  auto key = keys.find(Lower(field.substr(0, colon)));
  if (key == keys.end()) return SignatureCheck::kUnknownKey;
  Pkey pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->second.data()),
      key->second.size()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A failure to build the key or the context is reported as a bad signature, not as a separate
  // outcome.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return SignatureCheck::kBadSignature;
  std::string text = UpdateSignedText(version, sha256_hex);
  // Ed25519 takes no digest, hence the null digest at init and the one-shot verify over the whole
  // text.
  int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                            text.size());
  return ok == 1 ? SignatureCheck::kValid : SignatureCheck::kBadSignature;
}

const char* SignatureCheckReason(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kValid: return "signature valid";
    case SignatureCheck::kMissing: return "no signature, but update keys are installed";
    case SignatureCheck::kMalformed: return "signature malformed (not <key id>:<base64 of 64 bytes>)";
    case SignatureCheck::kUnknownKey: return "signature by an unknown key";
    case SignatureCheck::kBadSignature: return "signature does not match the archive and version";
  }
  // This is reached only for a value outside the listed enumerators.
  return "";
}
