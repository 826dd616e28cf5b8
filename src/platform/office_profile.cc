/*
 * Locates office profiles, works out which running office uses which profile, reads the installed
 * version, and maintains the profile's registrymodifications.xcu. The setting lists built here
 * feed MergeOfficeSettings, which rewrites the xcu text one line at a time. WriteOfficeSettings
 * reads the file, merges and replaces it atomically. The merge relies on each item sitting on its
 * own line, as the office writes them.
 */
#include "platform/office_profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_system.h"
#include "platform/file_name_text.h"
#include "platform/process.h"

namespace {

// Starts a fresh file whenever the existing text has no closing tag.
constexpr char kXcuHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
constexpr char kXcuTail[] = "</oor:items>";

// Handles the characters that matter in double-quoted attributes and element text; apostrophes
// pass through because every attribute here is double-quoted.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The opening of an item line for one property, as LibreOffice writes it (one item per line).
std::string ItemKey(const OfficeSetting& s) {
  // Stops before any oor:op attribute, so an existing item for the same path and property matches
  // whatever operation it was written with.
  return "<item oor:path=\"" + XmlEscaped(s.path) + "\"><prop oor:name=\"" + XmlEscaped(s.name) + "\"";
}

std::string ItemLine(const OfficeSetting& s) {
  return ItemKey(s) + " oor:op=\"fuse\"><value>" + XmlEscaped(s.value) + "</value></prop></item>";
}

}  // namespace

namespace {

std::string DefaultProfileFor(const std::string& config_home, const std::string& home) {
  // Empty config_home with home "/home/a" gives "/home/a/.config/libreoffice/4".
  return (config_home.empty() ? home + "/.config" : config_home) + "/libreoffice/4";
}

}  // namespace

std::string DefaultOfficeProfile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Unset variables count as empty, so without HOME the result is "/.config/libreoffice/4".
  return DefaultProfileFor(config ? config : "", home ? home : "");
}

std::string OfficeProfileFromUrl(std::string url) {
  if (url.compare(0, 7, "file://") == 0) url = PercentDecode(url.substr(7));
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  return url;
}

std::string OfficeProfileOf(const ProcessInfo& office) {
  const std::string option = "-env:UserInstallation=";
  for (const std::string& arg : office.argv) {
    // The first matching argument wins.
    if (arg.compare(0, option.size(), option) == 0) return OfficeProfileFromUrl(arg.substr(option.size()));
  }
  // The default profile of the office's own user: another user's office (or one started with
  // another home) has another one. An environment that cannot be read counts as ours.
  std::string home, config_home;
  // Both values must be read and HOME must be non-empty; an empty XDG_CONFIG_HOME still falls back
  // to HOME/.config in DefaultProfileFor.
  if (ProcessEnvironmentValue(office.pid, "HOME", &home) &&
      ProcessEnvironmentValue(office.pid, "XDG_CONFIG_HOME", &config_home) && !home.empty())
    return DefaultProfileFor(config_home, home);
  return DefaultOfficeProfile();
}

bool IsOfficeProcess(const ProcessInfo& p) { return ProcessHasName(p, "soffice.bin") || ProcessHasName(p, "soffice"); }

std::vector<ProcessInfo> OfficesOnProfile(const std::string& profile) {
  std::vector<ProcessInfo> offices;
  // Only soffice.bin counts here, not the launcher; matches are moved out of the temporary list.
  for (ProcessInfo& p : ListProcesses())
    if (ProcessHasName(p, "soffice.bin") && OfficeProfileOf(p) == profile) offices.push_back(std::move(p));
  return offices;
}

std::string OfficeVersion(const std::string& program_folder) {
  // The version a profile records is the product's major.minor, which versionrc does not carry;
  // the share folder's main registry names it as the setup's ooSetupVersion.
  std::ifstream in(program_folder + "/../share/registry/main.xcd", std::ios::binary);
  if (!in) return "";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The value, not the schema's declaration (which carries further attributes after the name).
  const std::string key = "<prop oor:name=\"ooSetupVersion\">";
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  // A missing "<value>" makes this search start at npos, so close is npos too and the check below
  // rejects it.
  size_t open = text.find("<value>", at);
  size_t close = text.find("</value>", open);
  // The bounds keep "<value>" close to this property's key and the version short, so a value
  // belonging to some later property is never taken.
  if (open == std::string::npos || close == std::string::npos || open - at > 80 || close - open > 40) return "";
  // 7 is the length of "<value>".
  return text.substr(open + 7, close - open - 7);
}

std::vector<OfficeSetting> CandidateEditorSettings(const std::string& version, long long now) {
  std::vector<OfficeSetting> settings = {
      {"/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", "false"},
      {"/org.openoffice.Office.Common/Misc", "FirstRun", "false"},
      {"/org.openoffice.Setup/Product", "LastTimeDonateShown", std::to_string(now)},
      {"/org.openoffice.Setup/Product", "LastTimeGetInvolvedShown", std::to_string(now)},
  };
  // The "what's new" bar shows when the recorded version is older than the running one.
  if (!version.empty()) settings.push_back({"/org.openoffice.Setup/Product", "ooSetupLastVersion", version});
  return settings;
}

std::string MergeOfficeSettings(const std::string& xcu, const std::vector<OfficeSetting>& settings) {
  std::string kept;
  // Text without the closing tag, such as an empty file, keeps none of its lines and is replaced
  // by the standard head.
  if (xcu.find(kXcuTail) == std::string::npos) {
    kept = kXcuHead;
  } else {
    std::istringstream lines(xcu.substr(0, xcu.rfind(kXcuTail)));
    std::string line;
    while (std::getline(lines, line)) {
      bool replaced = false;
      // Any line holding the key of one of the settings is dropped; an old FirstRun item with
      // value true disappears here and returns below with false.
      for (const OfficeSetting& s : settings) replaced = replaced || line.find(ItemKey(s)) != std::string::npos;
      if (!replaced) kept += line + "\n";
    }
  }
  // New items follow the kept lines in list order, just before the closing tag.
  for (const OfficeSetting& s : settings) kept += ItemLine(s) + "\n";
  return kept + kXcuTail + "\n";
}

bool WriteOfficeSettings(const std::string& profile, const std::vector<OfficeSetting>& settings,
                         std::string* error) {
  const std::string path = profile + "/user/registrymodifications.xcu";
  std::string text;
  // An absent file leaves text empty, which the merge turns into a new file.
  if (PathExists(path)) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "cannot read " + path;
      return false;
    }
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // An atomic replace means a reader of the profile sees either the old file or the merged one,
  // never a partial write.
  if (!ReplaceFileAtomically(path, MergeOfficeSettings(text, settings))) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// LibreOffice's configuration keys (officecfg). Writer's link mode 0 and Calc's link mode 1 both
// mean "never"; recalculation mode 1 means "never recalculate".
std::vector<OfficeSetting> LockedDownOfficeSettings() {
  return {
      {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"},
      {"/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"},
      {"/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true"},
      {"/org.openoffice.Office.Writer/Content/Update", "Link", "0"},
      {"/org.openoffice.Office.Calc/Content/Update", "Link", "1"},
      {"/org.openoffice.Office.Calc/Formula/Load", "OOXMLRecalcMode", "1"},
      {"/org.openoffice.Office.Calc/Formula/Load", "ODFRecalcMode", "1"},
      {"/org.openoffice.Office.Writer/Filter/Import/VBA", "Executable", "false"},
      {"/org.openoffice.Office.Calc/Filter/Import/VBA", "Executable", "false"},
  };
}

bool WriteLockedDownOfficeProfile(const std::string& profile) {
  std::error_code ec;
  // The user folder must exist before the settings file can be written inside it; the error text
  // from the write is discarded and only the result is returned.
  std::filesystem::create_directories(std::filesystem::path(profile) / "user", ec);
  std::string error;
  return !ec && WriteOfficeSettings(profile, LockedDownOfficeSettings(), &error);
}
