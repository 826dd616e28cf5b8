// Legacy .doc and .xls in the Windows edition: converted by LibreOffice for Windows (soffice.exe,
// found on PATH, through its registry entry or in its default folder), one office process per
// document in a private temporary folder with its own profile. Without LibreOffice the reading
// fails with a message naming what is missing.
#include <windows.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "platform/document_converter.h"
#include "platform/office_converter.h"
#include "platform/process.h"
#include "platform/win32/wide_text.h"

namespace fs = std::filesystem;

namespace {

constexpr char kConverterMissing[] =
    "LibreOffice (soffice.exe) is not installed: legacy .doc and .xls files cannot be read without it";

std::wstring RegistryInstallPath() {
  wchar_t value[MAX_PATH];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\LibreOffice\\UNO\\InstallPath", nullptr, RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS)
    return {};
  return std::wstring(value) + L"\\soffice.exe";
}

std::string FindOffice() {
  std::string found = FindProgram("soffice");
  if (!found.empty()) return found;
  std::vector<std::wstring> candidates = {RegistryInstallPath()};
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    if (const wchar_t* folder = _wgetenv(variable))
      candidates.push_back(std::wstring(folder) + L"\\LibreOffice\\program\\soffice.exe");
  }
  for (const std::wstring& candidate : candidates) {
    DWORD attributes = candidate.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return WideToGbk(candidate);
  }
  return {};
}

// A new private folder below the user's temporary folder.
fs::path NewPrivateFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; attempt < 100 && !ec; ++attempt) {
    fs::path folder = base / (L"quizhost-convert-" + std::to_wstring(random()));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
  }
  return {};
}

// A file: URL of a local folder, as LibreOffice takes it for -env:UserInstallation.
std::string FileUrl(const fs::path& folder) {
  std::wstring text = folder.wstring();
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  return "file:///" + WideToGbk(text);
}

}  // namespace

bool IsLegacyDocumentName(const std::string& path) {
  std::wstring extension = fs::path(GbkToWide(path)).extension().wstring();
  return _wcsicmp(extension.c_str(), L".doc") == 0 || _wcsicmp(extension.c_str(), L".xls") == 0;
}

bool HaveDocumentConverter() { return !FindOffice().empty(); }

ConvertedDocument ConvertLegacyDocument(const std::string& source, const std::string& target_extension,
                                        int timeout_ms) {
  return ProcessOfficeConverter().convert(source, target_extension, timeout_ms);
}

ConvertedDocument ConvertLegacyDocumentOneShot(const std::string& source, const std::string& target_extension,
                                               int timeout_ms) {
  ConvertedDocument result;
  std::string office = FindOffice();
  if (office.empty()) {
    result.error_ = kConverterMissing;
    return result;
  }
  fs::path dir = NewPrivateFolder();
  if (dir.empty()) {
    result.error_ = "cannot make a temporary folder for the conversion";
    return result;
  }
  result.temp_dir_ = WideToGbk(dir.wstring());
  // The converter names its output after its input, so the source is copied in under a fixed name.
  fs::path input = dir / (L"document" + fs::path(GbkToWide(source)).extension().wstring());
  std::error_code ec;
  fs::copy_file(fs::path(WidePath(source)), input, ec);
  if (ec) {
    result.error_ = "cannot read " + source;
    return result;
  }
  std::vector<std::string> argv = {office,
                                   "-env:UserInstallation=" + FileUrl(dir / L"profile"),
                                   "--headless",
                                   "--norestore",
                                   "--nolockcheck",
                                   "--convert-to",
                                   OfficeExportFilter(target_extension),
                                   "--outdir",
                                   WideToGbk((dir / L"out").wstring()),
                                   WideToGbk(input.wstring())};
  if (RunProcess(argv, result.temp_dir_, timeout_ms) != 0) {
    result.error_ = "LibreOffice could not convert " + source;
    return result;
  }
  fs::path output = dir / L"out" / (L"document." + GbkToWide(target_extension));
  if (fs::exists(output, ec)) {
    result.path_ = WideToGbk(output.wstring());
  } else {
    result.error_ = "LibreOffice could not convert " + source;
  }
  return result;
}

// The Windows edition keeps no office running between documents: each conversion starts its own.
class OfficeSession {};

OfficeConverter::OfficeConverter() = default;
OfficeConverter::~OfficeConverter() = default;

void OfficeConverter::shareOffice(const std::string&) {}

void OfficeConverter::start() {}

ConvertedDocument OfficeConverter::convert(const std::string& source, const std::string& target_extension,
                                           int timeout_ms) {
  return ConvertLegacyDocumentOneShot(source, target_extension, timeout_ms);
}

void OfficeConverter::stop() {}

ProcessId OfficeConverter::officePid() const { return 0; }

OfficeConverter& ProcessOfficeConverter() {
  static OfficeConverter converter;
  return converter;
}
