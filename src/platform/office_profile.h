// LibreOffice user profiles: where the user's own profile lives, which office runs on which profile,
// and the settings that a prepared profile carries (registrymodifications.xcu items). Every profile
// setting this program writes is listed here, so that each office it starts is prepared in one place.
#pragma once

#include <string>
#include <vector>

struct ProcessInfo;

// One configuration value: oor:path of the item, property name and value as LibreOffice writes it.
struct OfficeSetting {
  std::string path;
  std::string name;
  std::string value;
};

// The user's own profile folder (the UserInstallation an office uses without -env:UserInstallation):
// $XDG_CONFIG_HOME/libreoffice/4, else ~/.config/libreoffice/4.
std::string DefaultOfficeProfile();

// A profile's location as one spelling: a file: URL decoded, without a trailing "/".
std::string OfficeProfileFromUrl(std::string url);

// The profile folder `office` runs with: its -env:UserInstallation argument (a file: URL, decoded),
// else the default profile of the office's own environment (HOME, XDG_CONFIG_HOME), else
// DefaultOfficeProfile() when that cannot be read. Without a trailing "/".
std::string OfficeProfileOf(const ProcessInfo& office);

// Whether `p` is an office process (the soffice launcher or soffice.bin).
bool IsOfficeProcess(const ProcessInfo& p);

// The running offices (soffice.bin) whose profile is `profile`.
std::vector<ProcessInfo> OfficesOnProfile(const std::string& profile);

// The installed office's version as its profile records it ("7.4"); empty when unknown.
// `program_folder` holds soffice.bin and its rc files.
std::string OfficeVersion(const std::string& program_folder);

// The candidate's editor opens documents at once: no tip-of-the-day dialog, no first-start or
// "what's new", donation and get-involved bars. `version` as OfficeVersion gives it; `now` in
// seconds since the epoch.
std::vector<OfficeSetting> CandidateEditorSettings(const std::string& version, long long now);

// Writes `settings` into the registrymodifications.xcu text `xcu`: an item for the same path and
// property is replaced, every other line is kept; an empty text becomes a new file. Values are
// XML-escaped.
std::string MergeOfficeSettings(const std::string& xcu, const std::vector<OfficeSetting>& settings);

// MergeOfficeSettings on <profile>/user/registrymodifications.xcu, replaced atomically. False (with
// *error) when the file cannot be read or written; the profile is then unchanged.
bool WriteOfficeSettings(const std::string& profile, const std::vector<OfficeSetting>& settings,
                         std::string* error);

// The converter's office: macro security at its highest with macros off (document and VBA), links
// never updated, formulas not recalculated on load, and links to content outside the document
// blocked, so that a document it converts can run nothing and fetch nothing.
std::vector<OfficeSetting> LockedDownOfficeSettings();

// Writes LockedDownOfficeSettings() into <profile>/user/registrymodifications.xcu before the office
// first starts. False when it cannot be written.
bool WriteLockedDownOfficeProfile(const std::string& profile);
