// A release maker's key made inside a test, and reply lines signed with it.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "update_client/file_sha256.h"
#include "update_client/update_signature.h"

namespace update_testing {

namespace fs = std::filesystem;

// A key pair made inside the test; only its public half goes into the installation.
struct TestKey {
  TestKey() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}
  std::string Raw() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key.get(), raw, &n);
    return std::string(reinterpret_cast<char*>(raw), n);
  }
  std::string Id() const { return UpdateKeyId(Raw()); }
  void WritePublic(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    FILE* out = fopen(file.c_str(), "w");
    PEM_write_PUBKEY(out, key.get());
    fclose(out);
  }
  std::string SignatureBytes(const std::string& text) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return std::string(reinterpret_cast<char*>(sig), n);
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

inline std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// "YYYY-MM-DDTHH:MM:SSZ" of a time.
inline std::string UtcText(long long seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The reply line announcing `version` at `url` for the archive file `archive`, signed by `key` in the
// second form with release sequence `sequence`, valid for a day.
inline std::string SignedAnswer(const TestKey& key, const std::string& version, const std::string& url,
                                const fs::path& archive, const std::string& sequence) {
  std::string sha = Sha256OfFile(archive.string());
  std::string expires = UtcText(static_cast<long long>(time(nullptr)) + 86400);
  std::string signature = Base64(key.SignatureBytes(UpdateStatementText(version, sequence, expires, sha)));
  return version + "|" + url + "|" + sha + "|" + key.Id() + ":" + signature + "|" + sequence + "|" + expires;
}

}  // namespace update_testing
