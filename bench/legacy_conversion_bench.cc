// Twenty .doc files (copies of tests/fixtures/word/two.doc) and twenty .xls files (copies of
// tests/fixtures/excel/exam.xls) converted to their OOXML form, three ways side by side:
//   KeptAlive  one OfficeConverter (fresh profile, started inside the measured run) for all twenty;
//   OneCall    one `soffice --convert-to` call for all twenty (fresh profile);
//   PerFile    one office start per file, as the grading did before (ConvertLegacyDocumentOneShot).
// Each variant pays one cold start where it has one, so the figures compare whole jobs. Conversion is
// what a legacy file costs beyond a .docx/.xlsx; reading the converted package takes milliseconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/document_converter.h"
#include "platform/office_converter.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20;

struct Format {
  const char* fixture;
  const char* extension;  // legacy
  const char* target;
  const char* filter;
};
const Format kFormats[] = {{"word/two.doc", "doc", "docx", "docx:MS Word 2007 XML"},
                           {"excel/exam.xls", "xls", "xlsx", "xlsx:Calc MS Excel 2007 XML"}};

// A private folder with kFiles copies of the fixture; removed at the end.
class Inputs {
 public:
  explicit Inputs(const Format& format) {
    std::string pattern = (fs::temp_directory_path() / "quizhost-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    for (int i = 0; i < kFiles; ++i) {
      std::string name = dir_ + "/in/" + std::to_string(i) + "." + format.extension;
      fs::create_directories(dir_ + "/in");
      fs::copy_file(std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/" + format.fixture, name);
      files_.push_back(name);
    }
  }
  ~Inputs() { fs::remove_all(dir_); }
  const std::vector<std::string>& files() const { return files_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

void KeptAlive(benchmark::State& state) {
  const Format& format = kFormats[state.range(0)];
  Inputs inputs(format);
  for (auto _ : state) {
    OfficeConverter converter;
    int converted = 0;
    for (const std::string& file : inputs.files())
      converted += !converter.convert(file, format.target, 120000).path().empty();
    if (converted != kFiles) state.SkipWithError("a conversion failed");
  }
  state.SetLabel(format.extension);
}

void OneCall(benchmark::State& state) {
  const Format& format = kFormats[state.range(0)];
  Inputs inputs(format);
  int run = 0;
  for (auto _ : state) {
    std::string out = inputs.dir() + "/out" + std::to_string(run);
    std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + inputs.dir() + "/profile" +
                                     std::to_string(run++), "--headless", "--norestore", "--nolockcheck",
                                     "--convert-to", format.filter, "--outdir", out};
    argv.insert(argv.end(), inputs.files().begin(), inputs.files().end());
    if (RunProcess(argv, inputs.dir(), 600000) != 0) state.SkipWithError("soffice failed");
    int converted = 0;
    for (const auto& entry : fs::directory_iterator(out)) converted += entry.path().extension() == std::string(".") + format.target;
    if (converted != kFiles) state.SkipWithError("a conversion failed");
  }
  state.SetLabel(format.extension);
}

void PerFile(benchmark::State& state) {
  const Format& format = kFormats[state.range(0)];
  Inputs inputs(format);
  for (auto _ : state) {
    int converted = 0;
    for (const std::string& file : inputs.files())
      converted += !ConvertLegacyDocumentOneShot(file, format.target, 120000).path().empty();
    if (converted != kFiles) state.SkipWithError("a conversion failed");
  }
  state.SetLabel(format.extension);
}

BENCHMARK(KeptAlive)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(OneCall)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PerFile)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
