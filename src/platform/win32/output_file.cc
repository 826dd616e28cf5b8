// Output files of the Windows edition: CreateFileW with the creation rule asked for, and a console
// that draws the progress line once its terminal sequences are on.
#include <windows.h>

#include "platform/output_file.h"
#include "platform/win32/wide_text.h"

namespace {

// FormatMessageW allocates the text, which LocalFree releases. Trailing newlines, carriage returns
// and periods are trimmed, so "Access is denied.\r\n" becomes "Access is denied". An unknown code
// gives "error " plus its number.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : WideToGbk(message);
}

}  // namespace

// Writes to standard output until open succeeds. That handle is not owned, so it is never closed.
OutputFile::OutputFile() : handle_(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE))) {}

OutputFile::~OutputFile() {
  if (owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

OutputFile::Opened OutputFile::open(const std::string& path, Opening how, std::uint64_t keep_size,
                                    std::string* error) {
  // kNew maps to CREATE_NEW, kReplace to CREATE_ALWAYS, and any other mode, kContinue included, to
  // OPEN_ALWAYS.
  DWORD disposition = how == Opening::kNew ? CREATE_NEW : how == Opening::kReplace ? CREATE_ALWAYS : OPEN_ALWAYS;
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // ERROR_FILE_EXISTS only arises from CREATE_NEW and comes back as kExists without filling
    // *error.
    if (code == ERROR_FILE_EXISTS) return Opened::kExists;
    *error = SystemMessage(code);
    return Opened::kFailed;
  }
  LARGE_INTEGER end = {};
  end.QuadPart = how == Opening::kContinue ? static_cast<LONGLONG>(keep_size) : 0;
  // For kContinue the file is cut or extended to keep_size, and the pointer stays there. Example:
  // a 100-byte file with keep_size 40 keeps 40 bytes, and the next write lands at offset 40.
  if (how == Opening::kContinue && (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))) {
    *error = SystemMessage(GetLastError());
    CloseHandle(file);
    return Opened::kFailed;
  }
  // The earlier owned handle is closed only after the new one opened, so a failed open keeps
  // writing to the old one.
  if (owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(file);
  owned_ = true;
  return Opened::kYes;
}

// Loops over partial writes. A zero-byte write counts as failure so the loop cannot spin forever.
bool OutputFile::write(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data() + done, static_cast<DWORD>(data.size() - done), &n,
                   nullptr) ||
        n == 0)
      return false;
    done += n;
  }
  return true;
}

// False when standard error is not a console, for example when it is redirected. Otherwise
// virtual-terminal processing must already be on or be switched on now.
bool ProgressLineShows() {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
