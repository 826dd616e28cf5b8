// GradeExcelTask against a small openpyxl script that reads the same cells and formats, side by side
// in one run. The workbook is tests/fixtures/excel/bench_200x8.xlsx: a title merged over A1:H1, a
// header row and 200 data rows of 8 columns with fonts, borders, shading and a column chart. The
// criteria file switches on every check group and names every cell of the table.
//
//   BM_GradeExcelTask            the grader: open, read and grade (real time per call)
//   BM_OpenWorkbook              the workbook model's share: opening and reading the file
//   BM_OpenpyxlScript/process    /usr/bin/python3 running the script: interpreter, import and reads
//   BM_OpenpyxlScript/in_script  the same script's own time from before its import to the end
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/text.h"
#include "graders/grade_result.h"
#include "graders/excel/grade_excel.h"
#include "platform/code_page.h"
#include "xlsx/cell_reference.h"
#include "xlsx/xlsx_workbook.h"

namespace {

const std::string kWorkbook = std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/excel/bench_200x8.xlsx";
const std::string kScript = std::string(QUIZHOST_SOURCE_DIR) + "/bench/excel_grader_openpyxl.py";
constexpr int kFirstRow = 3, kLastRow = 202, kLastCol = 8;

// A web root with the criteria file and feedback texts, made once from what the workbook holds, so
// that every check runs and passes.
struct Setup {
  std::string root;
  std::string criteria;
  Setup() {
    char pattern[] = "/tmp/quizhost-excel-bench-XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/score/excel");
    std::filesystem::create_directories(root + "/score/info");
    std::ofstream(root + "/score/info/excel.ini") << "[msg]\ncontent=c\ncolor=c\nsize=s\nfont=f\n";
    auto book = OpenXlsxWorkbook(kWorkbook);
    const ExcelWorksheet& sheet = book->activeSheet();
    std::string c =
        "[msg]\npath=excel.ini\n[items]\ntitle=1\ninsert=1\ncontent=1\nborder=1\nchart=1\n"
        "[gloal]\nrow=202\ncol=8\n"
        "[title]\nrow_num=1\ncol_num=1\nmerge=-1\nmerge_num=8\ncontent=学生成绩表\nalign=-4108\nv_align=-4108\n"
        "font=宋体\ncolor=0000ff\nsize=14\nbold=-1\nitalic=0\nunderline=-4142\n"
        "[insert]\nrow_num=2\ncol_num=1\ncontent=姓名\nalign=-4108\nfont=宋体\nsize=12\nbold=-1\n"
        "[border]\nstart=A2\nend=H202\ncolor=000000\nwidth=2\nline_style=1\n"
        "[chart]\ntype=3\nseries_num=2\nseries_1=语文\nseries_2=数学\ndata_label=0\nhas_legend=1\ndata_table=0\n"
        "title=成绩图\n"
        "[delete]\nrow=1\ncontent=学生0\n"
        "[content]\nstart=3\nend=202\ncol_start=1\ncol_end=8\nfont=宋体\nsize=12\nalign=-4108\nbold=0\n"
        "border_color=000000\nwidth=2\nline_style=1\nC_width=52.500000\nexception=B3\nB3_size=12\n"
        "exception_row=3\nrow_3_colorindex=-4142\n";
    for (int r = kFirstRow; r <= kLastRow; ++r)
      for (int col = 1; col <= kLastCol; ++col)
        c += ColumnLetters(col) + std::to_string(r) + "=" + GbkToUtf8(sheet.text(sheet.cell(r, col)).value_or("")) + "\n";
    c += "[score]\nall_score=100\n";
    criteria = root + "/score/excel/q.ini";
    std::ofstream(criteria) << Utf8ToGbk(c);
    // Criteria files are installed long before anyone grades; a file written a moment ago is re-read
    // on every key by the profile reader. Let this one age as an installed one has.
    sleep(3);
  }
  ~Setup() { std::filesystem::remove_all(root); }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_GradeExcelTask(benchmark::State& state) {
  Setup& setup = TheSetup();
  GradeResult result;
  for (auto _ : state) {
    result = GradeResult{};
    int status = GradeExcelTask(kWorkbook, setup.criteria, result, setup.root + "/");
    benchmark::DoNotOptimize(status);
  }
  const int score = result.score;
  const std::string& feedback = result.feedback;
  if (!feedback.empty() || score <= 0) state.SkipWithError(("a check failed: " + GbkToUtf8(feedback)).c_str());
  state.counters["score"] = score;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_GradeExcelTask)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening alone: the zip, styles, shared strings, the active sheet and its chart.
void BM_OpenWorkbook(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OpenXlsxWorkbook(kWorkbook));
}
BENCHMARK(BM_OpenWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the script once; returns its own measured seconds, or a negative value on failure.
double RunScript() {
  std::string command = "/usr/bin/python3 '" + kScript + "' '" + kWorkbook + "' " + std::to_string(kFirstRow) +
                        " " + std::to_string(kLastRow) + " " + std::to_string(kLastCol);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {0};
  bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  int rc = pclose(pipe);
  return got && rc == 0 ? std::atof(line) : -1;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_OpenpyxlScript_process(benchmark::State& state) {
  double cpu_before = ChildCpuSeconds();
  for (auto _ : state)
    if (RunScript() < 0) state.SkipWithError("the openpyxl script failed (python3-openpyxl installed?)");
  state.counters["child_cpu_ms"] = benchmark::Counter((ChildCpuSeconds() - cpu_before) * 1000 / state.iterations());
}
BENCHMARK(BM_OpenpyxlScript_process)->Name("BM_OpenpyxlScript/process")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenpyxlScript_in_script(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = RunScript();
    if (seconds < 0) state.SkipWithError("the openpyxl script failed (python3-openpyxl installed?)");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_OpenpyxlScript_in_script)->Name("BM_OpenpyxlScript/in_script")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
