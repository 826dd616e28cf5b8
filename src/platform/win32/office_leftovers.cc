// The Windows edition keeps no office between conversions (each starts its own and removes its
// folder), so there is no office to share among workers and nothing is left behind to clean up.
#include "platform/office_leftovers.h"

std::string MakeOfficeFolder(std::string* error) {
  error->clear();
  return {};
}

void RecordOfficePipe(const std::string&, const std::string&) {}
void RecordOfficePipes(const std::string&, int) {}
void RemoveRecordedOfficePipes(const std::string&) {}
void RemoveOfficeFolder(const std::string&) {}
int RemoveOfficeLeftovers() { return 0; }
