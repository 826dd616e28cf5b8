#include "update_client/update_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "build_settings.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "common/split.h"
#include "common/fixed_texts.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "update_client/file_sha256.h"
#include "platform/regular_file.h"
#include "update_client/update_signature.h"
#include "archive/info_zip.h"
#include "archive/release_sequence.h"
#include "archive/update_install.h"

namespace {

constexpr std::size_t kOsNameBuffer = 260;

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

// Replaces the content of a small file of the download folder; a link or anything but a regular
// file standing at `path` is left alone and the write fails.
bool WriteSmallFile(const std::string& path, const std::string& text) {
  int fd = OpenRegularNoFollow(path, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, 0) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && ok;
}

void LogDiscarded(const std::string& path, const std::string& reason) {
  LogLine(FixedText(TextId::kUpdateDiscarded) + path + ": " + reason);
}

bool CanOpenForReading(const std::string& path) { return RegularFile(path).isOpen(); }

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The archive is ready: the updater learns its release sequence from the file beside it, when its
// statement carried a checked one.
bool MarkReady(const std::string& folder, const CheckAnswer& answer, const UpdateTrust& trust) {
  std::string path = folder + "/" + answer.version + kSequenceFileSuffix;
  if (trust.keys.empty() || !answer.secondForm()) {
    unlink(path.c_str());
    return true;
  }
  return WriteSmallFile(path, answer.sequence);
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
  if (fields.count(4)) answer.sequence = std::string(TrimBlanks(fields[4]));
  if (fields.count(5)) answer.expires = std::string(TrimBlanks(fields[5]));
  return answer;
}

std::string UpdatesRefusedReason(const UpdateTrust& trust, bool keys_folder_found, const std::string& keys_folder) {
  if (!trust.keys.empty()) return "";
  if (keys_folder_found) return keys_folder + " yields no valid Ed25519 public key: every update is refused";
  if (!trust.allow_unsigned)
    return "no trusted update key in " + keys_folder + ": this build installs signed updates only";
  return "";
}

std::string StatementRejection(const CheckAnswer& answer, const std::string& sha256, const UpdateTrust& trust) {
  if (trust.keys.empty()) return "";
  if (answer.signature.empty()) return SignatureCheckReason(SignatureCheck::kMissing);
  if (!answer.secondForm()) {
    if (!trust.allow_unsigned) return "statement without release sequence and expiry (first form) refused";
    SignatureCheck check = VerifyUpdateSignature(trust.keys, answer.signature, UpdateSignedText(answer.version, sha256));
    return check == SignatureCheck::kValid ? "" : SignatureCheckReason(check);
  }
  long long sequence = 0, expires = 0;
  if (!ParseReleaseSequence(answer.sequence, &sequence))
    return "release sequence is not a positive integer of at most 18 digits";
  if (!ParseUtcTime(answer.expires, &expires)) return "expiry is not a UTC time YYYY-MM-DDTHH:MM:SSZ";
  if (!IsSha256Hex(sha256)) return "statement names no SHA-256 of the archive";
  SignatureCheck check = VerifyUpdateSignature(
      trust.keys, answer.signature, UpdateStatementText(answer.version, answer.sequence, answer.expires, sha256));
  if (check != SignatureCheck::kValid) return SignatureCheckReason(check);
  if (sequence <= trust.installed_sequence)
    return "release sequence " + answer.sequence + " is not above the installed " +
           std::to_string(trust.installed_sequence) + ": rollback refused";
  if (trust.now >= expires) return "statement expired at " + answer.expires + ": stale or replayed answer refused";
  return "";
}

std::string ArchiveRejection(const std::string& path, const CheckAnswer& answer, const UpdateTrust& trust,
                             const std::string& install_dir) {
  std::string sha256 = Sha256OfFile(path);
  if (sha256.empty()) return "cannot be read";
  if (!answer.sha256.empty() && !GbkEqualsNoCase(sha256, answer.sha256))
    return "SHA-256 " + sha256 + " is not the announced " + answer.sha256;
  if (std::string rejection = StatementRejection(answer, sha256, trust); !rejection.empty()) return rejection;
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

  // What the installation trusts decides first: without it nothing is asked or fetched.
  const std::string install_dir = InstallDir();
  const std::string keys_folder = install_dir + "/" + kUpdateKeysFolder;
  bool keys_folder_found = false;
  UpdateTrust trust;
  trust.keys = LoadUpdateKeys(keys_folder, &keys_folder_found);
  trust.allow_unsigned = input.allow_unsigned;
  trust.installed_sequence = InstalledReleaseSequence(config);
  trust.now = static_cast<long long>(std::time(nullptr));
  if (std::string refused = UpdatesRefusedReason(trust, keys_folder_found, keys_folder); !refused.empty()) {
    LogLine(FixedText(TextId::kUpdatesRefused) + refused);
    return 0;
  }

  std::string first_line;
  if (!FetchFirstLine(BuildCheckAddress(url, GetOsProductName(), input.version, province),
                      &first_line))
    return 0;
  CheckAnswer answer = ParseCheckAnswer(first_line);
  if (answer.version == input.version) {
    // Nothing to fetch; with keys, a stale statement for the running release is worth a log line:
    // someone may be replaying an old answer to keep the installation where it is.
    UpdateTrust current = trust;
    current.installed_sequence = 0;
    if (!trust.keys.empty() && (answer.secondForm() || !trust.allow_unsigned)) {
      std::string stale = StatementRejection(answer, answer.sha256, current);
      if (!stale.empty()) LogLine(FixedText(TextId::kUpdateAnswerNotCurrent) + answer.version + ": " + stale);
    }
    return 0;
  }
  // The version names files in the download folder; a name that would lead out of it is refused.
  if (!IsUsableVersionName(answer.version)) return 0;
  // With trusted keys, an announcement whose statement fails is neither recorded nor fetched. A
  // first-form signature (allowed in test set-ups) is checked against the downloaded archive.
  if (!trust.keys.empty()) {
    std::string rejection = answer.secondForm() || !trust.allow_unsigned
                                ? StatementRejection(answer, answer.sha256, trust)
                            : answer.signature.empty() ? SignatureCheckReason(SignatureCheck::kMissing)
                                                       : "";
    if (!rejection.empty()) {
      LogLine(FixedText(TextId::kUpdateAnnouncementRefused) + answer.version + " " + answer.archive_url + ": " +
              rejection);
      return 0;
    }
  }

  const std::string& folder = input.download_folder;
  if (!WriteSmallFile(folder + "/version", answer.version)) return 0;

  std::string zip_path = folder + "/" + answer.version + ".zip";
  std::string tmp_path = folder + "/" + answer.version + ".tmp";
  std::string failed_path = folder + "/" + answer.version + kFailedArchiveSuffix;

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
    std::string rejection = ArchiveRejection(zip_path, answer, trust, install_dir);
    if (rejection.empty()) {
      if (MarkReady(folder, answer, trust) && input.notify) input.notify();
      return 0;
    }
    LogDiscarded(zip_path, rejection);
    std::remove(zip_path.c_str());  // not the announced archive: fetch it again
  }
  if (answer.archive_url.empty()) return 0;

  // The part of an earlier run is continued; a link or a non-file in its place is not used.
  int fd = OpenRegularNoFollow(tmp_path, O_RDWR | O_CREAT);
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
  std::string rejection = ArchiveRejection(tmp_path, answer, trust, install_dir);
  if (!rejection.empty()) {
    LogDiscarded(tmp_path, rejection);
    std::remove(tmp_path.c_str());
    return 0;
  }
  if (std::rename(tmp_path.c_str(), zip_path.c_str()) != 0) return 0;
  if (MarkReady(folder, answer, trust) && input.notify) input.notify();
  return 0;
}
