// Names Windows gives for the running program and for open files.
#pragma once

#include <windows.h>

#include <string>

// The running program's file (UTF-16); empty when Windows cannot say.
std::wstring ProgramPath();
// The path through which `file` is open now (UTF-16, without the "\\?\" prefix); empty when unknown.
std::wstring OpenFilePath(HANDLE file);
