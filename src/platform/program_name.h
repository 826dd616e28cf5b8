// Name of the running program.
#pragma once

#include <string>

// File name of the running program's executable without folder and extension.
std::string ProgramName();

// Full path of the running program's executable; empty when the system does not tell.
std::string ExecutablePath();
