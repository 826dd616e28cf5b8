// Command lines for CreateProcessW: each argument quoted so that the child's C runtime
// (CommandLineToArgvW rules) splits the line back into exactly the same arguments.
#pragma once

#include <string>
#include <vector>

std::wstring QuoteArgument(const std::wstring& argument);
// The arguments (in the system's text) joined into one command line.
std::wstring CommandLine(const std::vector<std::string>& argv);
