// The converter's office profile: written before the office first starts, so that a document it
// converts can run nothing and fetch nothing, whatever the office's defaults are.
#pragma once

#include <string>

// Writes <profile>/user/registrymodifications.xcu: macro security at its highest with macros off
// (document and VBA), links never updated, formulas not recalculated on load, and links to
// content outside the document blocked. Returns false when it cannot be written.
bool WriteLockedDownOfficeProfile(const std::string& profile);
