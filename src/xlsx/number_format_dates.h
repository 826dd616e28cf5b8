// Date and time sections of a number format: a serial number shown as the section's date, time and
// elapsed-time codes say.
#pragma once

#include <string>

#include "xlsx/number_format_code.h"

// Serials Excel shows as dates: 0 (1900-01-00) up to 9999-12-31.
bool IsShownAsDate(double serial);

// The text of a date section for a serial IsShownAsDate accepts.
std::string FormatDateSection(double serial, const FormatSection& section, bool date1904);
