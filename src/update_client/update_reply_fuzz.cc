// libFuzzer target: the update service's reply line, its signature field and statement, and key
// files. The first byte picks what the rest is: 0-7 a reply line judged against a trusted key made
// here (no input may pass: none carries that key's signature), 8 a key file.
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "update_client/update_check.h"
#include "update_client/update_signature.h"

namespace {

const std::map<std::string, std::string>& TrustedKeys() {
  static const std::map<std::string, std::string> keys = [] {
    std::map<std::string, std::string> made;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &n);
    EVP_PKEY_free(key);
    std::string public_key(reinterpret_cast<char*>(raw), n);
    made[UpdateKeyId(public_key)] = public_key;
    return made;
  }();
  return keys;
}

const std::string& KeyFolder() {
  static const std::string folder = [] {
    struct stat info {};
    std::string base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    std::string path = base + "/quizhost-key-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 9 == 8) {
    std::string path = KeyFolder() + "/k.pem";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(rest.data(), 1, rest.size(), f);
    std::fclose(f);
    std::map<std::string, std::string> keys = LoadUpdateKeys(KeyFolder());
    for (const auto& [id, raw] : keys)
      if (raw.size() != 32 || id != UpdateKeyId(raw)) __builtin_trap();
    return 0;
  }

  CheckAnswer answer = ParseCheckAnswer(rest);
  IsUsableVersionName(answer.version);
  UpdateTrust trust;
  trust.keys = TrustedKeys();
  trust.allow_unsigned = data[0] & 1;
  trust.installed_sequence = data[0] & 2 ? 0 : 5;
  trust.now = 1900000000;
  const std::string sha = answer.sha256.empty() ? std::string(64, 'a') : answer.sha256;
  if (StatementRejection(answer, sha, trust).empty()) __builtin_trap();  // a forgery passed

  long long seconds = 0;
  if (ParseUtcTime(answer.expires, &seconds)) {
    time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    char text[32];
    if (!gmtime_r(&t, &parts) ||
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec) != 20 ||
        answer.expires != text)
      __builtin_trap();  // an accepted time reads back as itself
  }
  std::string field = answer.signature.substr(answer.signature.find(':') + 1), bytes;
  if (DecodeBase64(field, &bytes)) {
    std::size_t padding = field.size() >= 2 && field[field.size() - 2] == '=' ? 2
                          : !field.empty() && field.back() == '='         ? 1
                                                                           : 0;
    if (bytes.size() != field.size() / 4 * 3 - padding) __builtin_trap();  // three bytes per four characters
  }
  return 0;
}
