// The file-operation grader over criteria files whose counts are the number of checks they hold,
// side by side with the same files claiming 2,000,000,000 checks. Indices without keys are graded
// once per run, so the huge counts should cost about the same as the honest ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graders/windows/grade_windows.h"

namespace {

class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/quizhost-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    // A private home: the grader looks at the desktop and trash of HOME.
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    setenv("QUIZHOST_INSTALL_DIR", path_.c_str(), 1);
    std::filesystem::create_directories(path_ + "/Desktop");
    std::ofstream(path_ + "/Desktop/a.txt") << "hello";
  }
  ~Scratch() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Scratch& Folder() {
  static Scratch scratch;
  return scratch;
}

// A criteria file with `present` checks in each counted group, all claiming `num` checks.
std::string WriteCriteria(int present, long long num) {
  const std::string& dir = Folder().path();
  std::string path = dir + "/criteria-" + std::to_string(present) + "-" + std::to_string(num) + ".ini";
  std::ofstream out(path);
  out << "[score]\nall_score=100\n[todo]\nitem=if_exist,move,shortcut,delete,content\n";
  out << "[if_exist]\nnum=" << num << "\n";
  for (int n = 1; n <= present; ++n) out << "item_" << n << "=DESKTOP\\a.txt\n";
  out << "[move]\nnum=" << num << "\n";
  for (int n = 1; n <= present; ++n) out << "src_" << n << "=" << dir << "/gone\ntarget_" << n << "=DESKTOP\\a.txt\n";
  out << "[shortcut]\nnum=" << num << "\n";
  for (int n = 1; n <= present; ++n) out << "shortcut_" << n << "=DESKTOP\\none.lnk\ntarget_" << n << "=C:\\x.txt\n";
  out << "[delete]\nnum=" << num << "\n";
  for (int n = 1; n <= present; ++n) out << "item_" << n << "=never.txt\n";
  out << "[content]\nnum=" << num << "\n";
  for (int n = 1; n <= present; ++n)
    out << "fn" << n << "=" << dir << "/Desktop/a.txt\ncontent" << n << "=hello\n";
  return path;
}

void BM_GradeWindowsTask(benchmark::State& state) {
  int present = static_cast<int>(state.range(0));
  long long num = state.range(1) ? 2000000000LL : present;
  std::string criteria = WriteCriteria(present, num);
  for (auto _ : state) {
    GradeResult result;
    GradeWindowsTask(criteria, result, Folder().path() + "/webroot/");
    const std::string& feedback = result.feedback;
    benchmark::DoNotOptimize(feedback);
    state.counters["feedback_bytes"] = static_cast<double>(feedback.size());
  }
}
BENCHMARK(BM_GradeWindowsTask)
    ->ArgNames({"checks", "huge_num"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
