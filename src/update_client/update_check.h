// The update worker: asks the update service for the newest version and downloads its archive into
// the download folder, resuming a partial download from an earlier run, then tells the main window.
#pragma once

#include <map>
#include <string>

#include "update_client/update_handover.h"

// What the worker needs from start-up; fixed before the thread starts.
struct UpdateCheckInput {
  std::string version;          // installed version (GBK)
  std::string download_folder;  // no trailing separator
  UpdateReadyNotifier notify;   // delivers the update-ready message synchronously
};

// The worker thread's entry. Reads [download] url and [province] province, asks the service and
// downloads the announced archive; sends the update-ready message at most once. Returns 0.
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
};
CheckAnswer ParseCheckAnswer(const std::string& first_line);

// Why the archive at `path` may not be announced, or empty when it may: the SHA-256 must match the
// announced one; with trusted keys in `keys`, the signature must verify; and the archive must open
// as a zip whose every entry passes the updater's rules for `install_dir`.
std::string ArchiveRejection(const std::string& path, const CheckAnswer& answer,
                             const std::map<std::string, std::string>& keys,
                             const std::string& install_dir);

// Whether `version` can name files in the download folder: no separators, no "." or "..", no
// control bytes, at most 200 bytes. An empty version passes (it names ".tmp" and ".zip").
bool IsUsableVersionName(const std::string& version);
