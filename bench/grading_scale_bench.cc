// The graders against the floor (libzip + pugixml reading the same parts, floor_readers.h) and against
// python-docx / openpyxl reading the same values (their own in-process timers: no interpreter start-up
// or imports), side by side in one run, at growing sizes:
//
//   BM_Word/<kind>/<paragraphs>     a document of that many paragraphs, every one named by the criteria
//   BM_Excel/<kind>/<rows>          a sheet of rows x 10 text cells, every cell named by the criteria
//
// <kind> is Grade (all checks pass), GradeHalfFailing (every other paragraph or cell differs, so each
// failure appends feedback), Model (opening the model and reading every value), Floor and Python.
// The inputs are made once per run in a temporary folder by make_scale_documents.py.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "common/text.h"
#include "docx/word_automation.h"
#include "floor_readers.h"
#include "graders/excel/grade_excel.h"
#include "graders/word/grade_word.h"
#include "platform/code_page.h"
#include "platform/process.h"
#include "xlsx/cell_reference.h"
#include "xlsx/xlsx_workbook.h"

namespace {

const std::string kBench = std::string(QUIZHOST_SOURCE_DIR) + "/bench/";
constexpr int kColumns = 10;

class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/quizhost-scale-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    root_ += "/";
    std::filesystem::create_directories(root_ + "score/word");
    std::filesystem::create_directories(root_ + "score/excel");
    std::filesystem::create_directories(root_ + "score/info");
    std::ofstream(root_ + "score/info/m.ini") << "[msg]\nsize=size\nbold=bold\ncontent=content\n";
  }
  ~Scratch() { std::filesystem::remove_all(root_); }
  const std::string& root() const { return root_; }

  // A document or workbook of `size` and its two criteria files, made on first use.
  struct Input {
    std::string file, passing, half_failing;
  };
  const Input& Word(int paragraphs) { return Make("docx", paragraphs); }
  const Input& Excel(int rows) { return Make("xlsx", rows); }

 private:
  const Input& Make(const std::string& kind, int size) {
    std::string key = kind + std::to_string(size);
    auto found = inputs_.find(key);
    if (found != inputs_.end()) return found->second;
    Input& in = inputs_[key];
    in.file = root_ + key + "." + kind;
    std::vector<std::string> argv = {"/usr/bin/python3", kBench + "make_scale_documents.py", kind, in.file,
                                     std::to_string(size)};
    if (kind == "xlsx") argv.push_back(std::to_string(kColumns));
    if (RunProcess(argv, "", 600000) != 0) return in;
    in.passing = root_ + "score/" + (kind == "docx" ? "word/" : "excel/") + key + ".ini";
    in.half_failing = root_ + "score/" + (kind == "docx" ? "word/" : "excel/") + key + "-half.ini";
    std::ofstream(in.passing) << (kind == "docx" ? WordCriteria(size, false) : ExcelCriteria(in.file, size, false));
    std::ofstream(in.half_failing) << (kind == "docx" ? WordCriteria(size, true) : ExcelCriteria(in.file, size, true));
    return in;
  }

  // Every paragraph named by its prefix and checked for size and bold; with `half_failing` every
  // odd paragraph expects a size it does not have.
  static std::string WordCriteria(int paragraphs, bool half_failing) {
    std::string c = "[msg]\npath=m.ini\n[score]\nall_score=" + std::to_string(2 * paragraphs) +
                    "\n[paragraph]\ntitle=0\nnum=" + std::to_string(paragraphs) + "\n";
    char line[64];
    for (int k = 1; k <= paragraphs; ++k) {
      std::snprintf(line, sizeof line, "p%d=P%05d\n", k, k);
      c += line;
    }
    for (int k = 1; k <= paragraphs; ++k) {
      int size = (half_failing && k % 2) ? 14 : (k % 2 ? 12 : 11);
      std::snprintf(line, sizeof line, "[p%d]\nsize=%d.000000\nbold=%d\nscore_size=1\nscore_bold=1\n", k, size,
                    k % 3 == 0 ? -1 : 0);
      c += line;
    }
    return c;
  }

  // Every cell of the table named with its text and held to the common format (11 pt); with
  // `half_failing` the common format is also bold, which every other row is not, so the check fails
  // row by row and each such row writes its fragment.
  static std::string ExcelCriteria(const std::string& file, int rows, bool half_failing) {
    auto book = OpenXlsxWorkbook(file);
    const ExcelWorksheet& sheet = book->activeSheet();
    int last_row = rows + 1;
    std::string c = "[msg]\npath=m.ini\n[items]\ncontent=1\n[score]\nall_score=100\ncontent_content=50\n"
                    "content_format=50\n[gloal]\nrow=" +
                    std::to_string(last_row) + "\ncol=" + std::to_string(kColumns) +
                    "\n[content]\nstart=2\nend=" + std::to_string(last_row) + "\ncol_start=1\ncol_end=" +
                    std::to_string(kColumns) + "\nsize=11\n" + (half_failing ? "bold=-1\n" : "");
    for (int r = 2; r <= last_row; ++r)
      for (int col = 1; col <= kColumns; ++col) {
        std::string text = GbkToUtf8(sheet.text(sheet.cell(r, col)).value_or(""));
        c += ColumnLetters(col) + std::to_string(r) + "=" + text + "\n";
      }
    return c;
  }

  std::string root_;
  std::map<std::string, Input> inputs_;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void PeakRss(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
}

// python-docx or openpyxl, timed inside the script.
void Python(benchmark::State& state, const char* kind, const std::string& file) {
  std::string command = "/usr/bin/python3 '" + kBench + "scale_python_readers.py' " + kind + " '" + file + "'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {0};
    bool got = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    int rc = pipe ? pclose(pipe) : -1;
    double seconds = got && rc == 0 ? std::atof(line) : -1;
    if (seconds < 0) {
      state.SkipWithError("the python reader failed (python3-docx and python3-openpyxl installed?)");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

template <typename Grader>
void Grade(benchmark::State& state, Grader grader, const std::string& file, const std::string& criteria) {
  GradeResult result;
  for (auto _ : state) {
    result = GradeResult{};
    benchmark::DoNotOptimize(grader(file, criteria, result, TheScratch().root(), ReadIniFileBytes));
  }
  state.counters["score"] = result.score;
  state.counters["feedback_KiB"] = result.feedback.size() / 1024.0;
  PeakRss(state);
}

void BM_Word(benchmark::State& state, const std::string& kind) {
  const auto& in = TheScratch().Word(static_cast<int>(state.range(0)));
  if (kind == "Grade") {
    Grade(state, GradeWordDocument, in.file, in.passing);
    if (state.counters["feedback_KiB"] > 0) state.SkipWithError("a passing check failed");
  } else if (kind == "GradeHalfFailing") {
    Grade(state, GradeWordDocument, in.file, in.half_failing);
  } else if (kind == "Model") {
    for (auto _ : state) {
      auto word = StartWordAutomation(in.file);
      word->openAsNewDocument(in.file);
      word->selectWholeStory();
      for (int k = 1, n = word->paragraphCount(); k <= n; ++k) {
        benchmark::DoNotOptimize(word->paragraphText(k));
        benchmark::DoNotOptimize(word->paragraphFont(k));
        benchmark::DoNotOptimize(word->paragraphFormat(k));
      }
      word->quit();
    }
  } else if (kind == "Floor") {
    for (auto _ : state) benchmark::DoNotOptimize(floor_reader::ReadDocx(in.file));
  } else {
    Python(state, "docx", in.file);
  }
}

void BM_Excel(benchmark::State& state, const std::string& kind) {
  const auto& in = TheScratch().Excel(static_cast<int>(state.range(0)));
  if (kind == "Grade") {
    Grade(state, GradeExcelTask, in.file, in.passing);
    if (state.counters["feedback_KiB"] > 0) state.SkipWithError("a passing check failed");
  } else if (kind == "GradeHalfFailing") {
    Grade(state, GradeExcelTask, in.file, in.half_failing);
  } else if (kind == "Model") {
    for (auto _ : state) {
      auto book = OpenXlsxWorkbook(in.file);
      const ExcelWorksheet& sheet = book->activeSheet();
      for (int r = 1; r <= state.range(0) + 1; ++r)
        for (int col = 1; col <= kColumns; ++col) {
          CellArea cell = sheet.cell(r, col);
          benchmark::DoNotOptimize(sheet.text(cell));
          benchmark::DoNotOptimize(sheet.font(cell));
        }
    }
  } else if (kind == "Floor") {
    for (auto _ : state) benchmark::DoNotOptimize(floor_reader::ReadXlsx(in.file));
  } else {
    Python(state, "xlsx", in.file);
  }
}

void Register() {
  for (const char* kind : {"Floor", "Model", "Grade", "GradeHalfFailing", "Python"}) {
    auto* w = benchmark::RegisterBenchmark((std::string("BM_Word/") + kind).c_str(), BM_Word, std::string(kind));
    auto* e = benchmark::RegisterBenchmark((std::string("BM_Excel/") + kind).c_str(), BM_Excel, std::string(kind));
    for (auto* b : {w, e}) {
      b->Unit(benchmark::kMillisecond);
      if (std::string(kind) == "Python") b->UseManualTime(); else b->UseRealTime();
    }
    w->Arg(12)->Arg(1000)->Arg(10000);
    e->Arg(200)->Arg(1000)->Arg(10000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Every iteration pays for its large blocks as a grading process does on its first run: they are
  // mapped fresh and handed back when freed. By default glibc moves its thresholds as blocks come and
  // go, so that an iteration may or may not reuse the pages of the one before; on a virtual machine,
  // where a page fault is dear, that alone makes figures differ twofold from run to run.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // The heap below that grows a megabyte at a time, so that small blocks do not move its end with
  // every round (each such system call is dear on a virtual machine).
  mallopt(M_TOP_PAD, 1 << 20);
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
