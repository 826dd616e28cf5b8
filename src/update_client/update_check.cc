#include "update_client/update_check.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "build_settings.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "common/utils.h"
#include "common/fixed_texts.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "update_client/archive_download.h"
#include "update_client/update_signature.h"
#include "archive/info_zip.h"
#include "archive/update_install.h"

namespace {

constexpr std::size_t kOsNameBuffer = 260;

std::string PercentEncode(const std::string& value) {
  char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
  if (escaped == nullptr) return "";
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

// Removes one pair of enclosing quotes and the shell escapes the os-release format allows.
std::string UnquoteOsReleaseValue(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '"') {
      std::string plain;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        plain.push_back(value[i]);
      }
      value = plain;
    }
  }
  return value;
}

bool WriteVersionFile(const std::string& path, const std::string& version) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << version;
  return static_cast<bool>(out.flush());
}

void LogDiscarded(const std::string& path, const std::string& reason) {
  LogLine(FixedText(TextId::kUpdateDiscarded) + path + ": " + reason);
}

bool CanOpenForReading(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

std::string GetOsProductName(const std::string& os_release_path) {
  std::ifstream in(os_release_path, std::ios::binary);
  if (!in) return "unknown";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = UnquoteOsReleaseValue(std::string(TrimBlanks(line.substr(12))));
    return std::string(GbkTruncate(value, kOsNameBuffer - 1));
  }
  return "";
}

std::string BuildCheckAddress(const std::string& url, const std::string& os,
                              const std::string& version, const std::string& province) {
  return url + "?os=" + PercentEncode(os) + "&ver=" + PercentEncode(version) +
         "&prov=" + PercentEncode(province);
}

CheckAnswer ParseCheckAnswer(const std::string& first_line) {
  std::map<int, std::string> fields = SplitToIndexMap(first_line, "|");
  CheckAnswer answer;
  if (fields.count(0)) answer.version = fields[0];
  if (fields.count(1)) answer.archive_url = fields[1];
  if (fields.count(2)) answer.sha256 = std::string(TrimBlanks(fields[2]));
  if (fields.count(3)) answer.signature = std::string(TrimBlanks(fields[3]));
  return answer;
}

std::string ArchiveRejection(const std::string& path, const CheckAnswer& answer,
                             const std::map<std::string, std::string>& keys,
                             const std::string& install_dir) {
  std::string sha256 = Sha256OfFile(path);
  if (sha256.empty()) return "cannot be read";
  if (!answer.sha256.empty() && !GbkEqualsNoCase(sha256, answer.sha256))
    return "SHA-256 " + sha256 + " is not the announced " + answer.sha256;
  if (!keys.empty()) {
    SignatureCheck check = VerifyUpdateSignature(keys, answer.signature, answer.version, sha256);
    if (check != SignatureCheck::kValid) return SignatureCheckReason(check);
  }
  ArchiveCheck archive = CheckUpdateArchive(path, install_dir, "");
  if (!archive.opened) return "not a zip archive (" + archive.open_message + ")";
  if (!archive.refused.empty()) return "entries refused: " + RefusedList(archive);
  return "";
}

bool IsUsableVersionName(const std::string& version) {
  if (version.size() > 200 || version == "." || version == "..") return false;
  for (unsigned char c : version) {
    if (c < 0x20 || c == 0x7F || c == '/') return false;
  }
  // A backslash is a separator where the archive came from; a GBK trail byte 0x5C is not one.
  for (std::size_t i = 0; i < version.size(); i += GbkCharSize(version, i)) {
    if (version[i] == '\\') return false;
  }
  return true;
}

int UpdateCheckWorker(const UpdateCheckInput& input) {
  IniFile config;
  std::string url = config.readText("download", "url");
  if (url.empty()) url = QUIZHOST_UPDATE_URL;
  std::string province = config.readText("province", "province");
  if (province.empty()) province = "beijing";

  std::string first_line;
  if (!FetchFirstLine(BuildCheckAddress(url, GetOsProductName(), input.version, province),
                      &first_line))
    return 0;
  CheckAnswer answer = ParseCheckAnswer(first_line);
  if (answer.version == input.version) return 0;
  // The version names files in the download folder; a name that would lead out of it is refused.
  if (!IsUsableVersionName(answer.version)) return 0;

  const std::string& folder = input.download_folder;
  if (!WriteVersionFile(folder + "/version", answer.version)) return 0;

  std::string zip_path = folder + "/" + answer.version + ".zip";
  std::string tmp_path = folder + "/" + answer.version + ".tmp";
  std::string failed_path = folder + "/" + answer.version + kFailedArchiveSuffix;
  const std::string install_dir = InstallDir();
  const std::map<std::string, std::string> keys =
      LoadUpdateKeys(install_dir + "/" + kUpdateKeysFolder);

  // The updater could not install this version's archive: it is not offered again until a
  // different archive is announced.
  if (CanOpenForReading(failed_path)) {
    if (answer.sha256.empty() || GbkEqualsNoCase(Sha256OfFile(failed_path), answer.sha256)) {
      LogLine(FixedText(TextId::kUpdateNotOfferedAgain) + answer.version);
      return 0;
    }
    std::remove(failed_path.c_str());
  }
  if (CanOpenForReading(zip_path)) {
    std::string rejection = ArchiveRejection(zip_path, answer, keys, install_dir);
    if (rejection.empty()) {
      if (input.notify) input.notify();
      return 0;
    }
    LogDiscarded(zip_path, rejection);
    std::remove(zip_path.c_str());  // not the announced archive: fetch it again
  }
  if (answer.archive_url.empty()) return 0;
  // With trusted keys, an unsigned announcement is not even fetched.
  if (!keys.empty() && answer.signature.empty()) {
    LogDiscarded(answer.archive_url, SignatureCheckReason(SignatureCheck::kMissing));
    return 0;
  }

  int fd = open(tmp_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  struct stat info {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &info) != 0) {
    close(fd);
    return 0;
  }
  bool complete = DownloadArchive(answer.archive_url, fd, info.st_size);
  complete = fsync(fd) == 0 && complete;
  close(fd);
  if (!complete) return 0;  // what arrived stays in the .tmp file for the next start

  // Complete as far as HTTP can tell; whether it is the announced archive decides the rest.
  std::string rejection = ArchiveRejection(tmp_path, answer, keys, install_dir);
  if (!rejection.empty()) {
    LogDiscarded(tmp_path, rejection);
    std::remove(tmp_path.c_str());
    return 0;
  }
  if (std::rename(tmp_path.c_str(), zip_path.c_str()) != 0) return 0;
  if (input.notify) input.notify();
  return 0;
}
