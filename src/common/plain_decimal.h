// Numbers written as plain decimals ("12", "0.5", "3.250000") are most of what criteria files and
// worksheets hold. Such a text with at most 15 digits is read exactly as strtod reads it, without
// strtod's general machinery: both its digits as an integer and the power of ten are exact doubles,
// and one IEEE division of exact operands is correctly rounded.
#pragma once

#include <optional>
#include <string_view>

// The value of `text` when it is one or more digits with at most one '.' among them (no sign, blank
// or exponent) and 15 digits at most; false otherwise, and the caller reads it the general way.
bool ParsePlainDecimal(std::string_view text, double* value);

// The int that `text` spells the way "%d" writes it (decimal digits after an optional '-', no
// leading zeros, no "-0"); nothing for any other text or a number beyond an int.
std::optional<int> ParsePlainInt(std::string_view text);
