// quizhost-grade batch on 500 mixed submissions (250 copies of the demo exam's Word answer, 250 of its
// Excel answer, graded against the demo exam's criteria) with -j 1 and -j 2, side by side, as whole
// processes. Counters: items/s, and the peak resident memory of the largest process of the run (the
// coordinator or a worker; wait4 reports the largest of a process and its reaped descendants).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 500;

void Batch(benchmark::State& state) {
  int jobs = static_cast<int>(state.range(0));
  std::string source = QUIZHOST_SOURCE_DIR;
  std::string pattern = (fs::temp_directory_path() / "quizhost-bench-XXXXXX").string();
  std::string dir = mkdtemp(pattern.data());
  {
    std::ofstream manifest(dir + "/m.jsonl");
    for (int i = 0; i < kItems; ++i) {
      bool word = i % 2 == 0;
      std::string name = dir + "/s" + std::to_string(i) + (word ? ".docx" : ".xlsx");
      fs::copy_file(source + "/tests/fixtures/demo/answers/" + (word ? "1.docx" : "2.xlsx"), name);
      manifest << "{\"id\": " << i << ", \"kind\": \"" << (word ? "word" : "excel") << "\", \"candidate\": \"" << name
               << "\", \"criteria\": \"" << source << "/dist/web/nginx/webroot/score/" << (word ? "word/1.ini" : "excel/2.ini")
               << "\"}\n";
    }
  }
  long max_rss_kib = 0;
  for (auto _ : state) {
    pid_t pid = SpawnProcess({QUIZHOST_BINARY_DIR "/tools/quizhost-grade", "batch", dir + "/m.jsonl", "-j",
                              std::to_string(jobs), "-o", dir + "/r.jsonl"},
                             dir, true);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("the batch failed");
    max_rss_kib = std::max(max_rss_kib, usage.ru_maxrss);
  }
  state.counters["items_per_s"] = benchmark::Counter(static_cast<double>(kItems) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = static_cast<double>(max_rss_kib) / 1024.0;
  fs::remove_all(dir);
}

BENCHMARK(Batch)->ArgName("j")->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
