// The update worker: asks the update service for the newest version and downloads its archive into
// the download folder, resuming a partial download from an earlier run, then tells the main window.
#pragma once

#include <map>
#include <string>

#include "build_settings.h"
#include "update_client/update_handover.h"

// What the worker needs from start-up; fixed before the thread starts.
struct UpdateCheckInput {
  std::string version;          // installed version (GBK)
  std::string download_folder;  // no trailing separator
  UpdateReadyNotifier notify;   // delivers the update-ready message synchronously
  // Whether an installation without trusted keys takes unsigned archives, and one with keys takes
  // first-form statements. Only test set-ups turn it on (QUIZHOST_ALLOW_UNSIGNED_UPDATES).
  bool allow_unsigned = QUIZHOST_ALLOW_UNSIGNED_UPDATES;
};

// The worker thread's entry. Reads [download] url, [province] province and the release sequence the
// installation runs ([version] sequence), asks the service and downloads the announced archive
// when the installation's trust allows it; sends the update-ready message at most once. Returns 0.
int UpdateCheckWorker(const UpdateCheckInput& input);

// The operating-system name: PRETTY_NAME of the os-release file; "unknown" when the file cannot be
// read, empty when it has no such entry. Cut to 259 bytes.
std::string GetOsProductName(const std::string& os_release_path = "/etc/os-release");

// The check address: `url` + "?os=..&ver=..&prov=.." with every value percent-encoded.
std::string BuildCheckAddress(const std::string& url, const std::string& os,
                              const std::string& version, const std::string& province);

// The service's answer, from the first line of its body split at "|".
struct CheckAnswer {
  std::string version;      // field 0
  std::string archive_url;  // field 1
  std::string sha256;       // field 2 when present: the archive's SHA-256 in hexadecimal
  std::string signature;    // field 3 when present: "<key id>:<base64>" (update_signature.h)
  std::string sequence;     // field 4 of a second-form statement: the release sequence
  std::string expires;      // field 5 of a second-form statement: UTC expiry
  bool secondForm() const { return !sequence.empty() || !expires.empty(); }
};
CheckAnswer ParseCheckAnswer(const std::string& first_line);

// What an installation trusts an announcement by.
struct UpdateTrust {
  std::map<std::string, std::string> keys;  // trusted keys (update_signature.h); may be empty
  bool allow_unsigned = false;              // see UpdateCheckInput
  long long installed_sequence = 0;         // release sequence the installation runs; 0: none recorded
  long long now = 0;                        // seconds since 1970, UTC
};

// Why no update may be downloaded at all, or empty when the trust allows updates: without a valid
// trusted key only a build that allows unsigned updates updates, and a keys folder that exists but
// yields no valid key refuses all updates in any build.
std::string UpdatesRefusedReason(const UpdateTrust& trust, bool keys_folder_found, const std::string& keys_folder);

// Why the statement of `answer` about an archive whose SHA-256 is `sha256` may not be acted on, or
// empty when it may. With trusted keys the second form must be signed by one of them, its sequence
// must be above the installed one and it must not have expired; the first form passes only with
// allow_unsigned. Without keys (allow_unsigned builds only) every statement passes.
std::string StatementRejection(const CheckAnswer& answer, const std::string& sha256, const UpdateTrust& trust);

// Why the archive at `path` may not be announced, or empty when it may: the SHA-256 must match the
// announced one (which trusted keys require); the statement must pass StatementRejection; and the
// archive must open as a zip whose every entry passes the updater's rules for `install_dir`.
std::string ArchiveRejection(const std::string& path, const CheckAnswer& answer, const UpdateTrust& trust,
                             const std::string& install_dir);

// Whether `version` can name files in the download folder: no separators, no "." or "..", no
// control bytes, at most 200 bytes. An empty version passes (it names ".tmp" and ".zip").
bool IsUsableVersionName(const std::string& version);
