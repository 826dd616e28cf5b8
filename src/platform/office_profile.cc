#include "platform/office_profile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Setting {
  const char* path;
  const char* name;
  const char* value;
};

// LibreOffice's configuration keys (officecfg). Writer's link mode 0 and Calc's link mode 1 both
// mean "never"; recalculation mode 1 means "never recalculate".
constexpr Setting kSettings[] = {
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

}  // namespace

bool WriteLockedDownOfficeProfile(const std::string& profile) {
  std::error_code ec;
  fs::path user = fs::path(profile) / "user";
  fs::create_directories(user, ec);
  if (ec) return false;
  std::ofstream out(user / "registrymodifications.xcu", std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  for (const Setting& s : kSettings)
    out << "<item oor:path=\"" << s.path << "\"><prop oor:name=\"" << s.name << "\" oor:op=\"fuse\"><value>"
        << s.value << "</value></prop></item>\n";
  out << "</oor:items>\n";
  out.close();
  return static_cast<bool>(out);
}
