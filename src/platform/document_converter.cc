#include "platform/document_converter.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/office_converter.h"
#include "platform/process.h"
#include "platform/regular_file.h"

namespace fs = std::filesystem;

bool IsLegacyDocumentName(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  return strcasecmp(extension.c_str(), ".doc") == 0 || strcasecmp(extension.c_str(), ".xls") == 0;
}

bool HaveDocumentConverter() { return !FindProgram("soffice").empty(); }

ConvertedDocument ConvertLegacyDocument(const std::string& source, const std::string& target_extension,
                                        int timeout_ms) {
  return ProcessOfficeConverter().convert(source, target_extension, timeout_ms);
}

ConvertedDocument ConvertLegacyDocumentOneShot(const std::string& source, const std::string& target_extension,
                                               int timeout_ms) {
  ConvertedDocument result;
  if (!HaveDocumentConverter()) return result;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "quizhost-convert-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return result;
  result.temp_dir_ = pattern;
  // A private profile, so a running office program or a stale lock cannot block the conversion. The
  // source is copied in under a fixed name: the converter names its output after its input.
  fs::path dir(pattern);
  std::string extension = fs::path(source).extension().string();
  fs::path input = dir / ("document" + extension);
  // Copied from the descriptor held open: a FIFO at the source path would block the copy.
  RegularFile file(source);
  if (!file.isOpen()) return result;
  fs::copy_file(file.name(), input, ec);
  if (ec) return result;
  std::vector<std::string> argv = {"soffice",
                                   "-env:UserInstallation=file://" + (dir / "profile").string(),
                                   "--headless",
                                   "--norestore",
                                   "--nolockcheck",
                                   "--convert-to",
                                   OfficeExportFilter(target_extension),
                                   "--outdir",
                                   (dir / "out").string(),
                                   input.string()};
  if (RunProcess(argv, pattern, timeout_ms) != 0) return result;
  fs::path output = dir / "out" / ("document." + target_extension);
  if (fs::exists(output, ec)) result.path_ = output.string();
  return result;
}
