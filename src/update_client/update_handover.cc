#include "update_client/update_handover.h"

// Placeholder until the update client lands: no worker, no prompt.
int PrepareUpdaterAndStartCheck(const std::string&, const std::string&, UpdateReadyNotifier) { return 1; }

bool OnUpdateReady(const YesNoQuestion&) { return false; }
