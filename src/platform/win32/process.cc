// Child processes of the Windows edition: CreateProcessW with a command line quoted the way the C
// runtime splits it again, never through a shell.
#include <windows.h>

#include "platform/process.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they are literal.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(GbkToWide(argument));
  }
  return line;
}

std::string FindProgram(const std::string& program) {
  std::wstring wide = GbkToWide(program);
  wchar_t found[MAX_PATH];
  DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  DWORD attributes = GetFileAttributesW(found);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return WideToGbk(found);
}

int RunProcess(const std::vector<std::string>& argv, const std::string& working_dir, int timeout_ms) {
  if (argv.empty()) return -1;
  std::string program = argv[0].find_first_of("\\/:") == std::string::npos ? FindProgram(argv[0]) : argv[0];
  if (program.empty()) return -1;
  std::wstring line = CommandLine(argv);
  std::wstring folder = working_dir.empty() ? std::wstring() : WidePath(working_dir);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(WidePath(program).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  DWORD waited = WaitForSingleObject(process.hProcess, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return -1;
  }
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

void KeepFreedMemoryForReuse() {}  // the Windows heap keeps freed blocks for reuse by itself
