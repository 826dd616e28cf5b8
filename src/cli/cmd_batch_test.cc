// quizhost-grade batch, run as the program it is.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cli/batch_test_support.h"
#include "cli/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The Word and Excel criteria below are the demo questions, and the two answers are their demo
// answers. Every test here uses these pairs as items the grader can score.
const std::string kWordCriteria = SourceDir() + "/dist/web/nginx/webroot/score/word/1.ini";
const std::string kExcelCriteria = SourceDir() + "/dist/web/nginx/webroot/score/excel/2.ini";
const std::string kWordAnswer = SourceDir() + "/tests/fixtures/demo/answers/1.docx";
const std::string kExcelAnswer = SourceDir() + "/tests/fixtures/demo/answers/2.xlsx";

// Builds one manifest line by plain concatenation, so no value is JSON-escaped and the bytes of a
// path go into the string as they are, the non-UTF-8 bytes of the odd file name included. The
// closing newline lets lines be appended one after another into a JSON Lines manifest.
std::string Line(const std::string& id, const std::string& kind, const std::string& candidate,
                 const std::string& criteria) {
  return "{\"id\": \"" + id + "\", \"kind\": \"" + kind + "\", \"candidate\": \"" + candidate +
         "\", \"criteria\": \"" + criteria + "\"}\n";
}

// Child processes of `pid` (its workers).
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  // Reads the Linux file /proc/PID/task/PID/children, which lists as space-separated pids the
  // children that the process's main thread started. The loop stops at the first token that is not
  // a number.
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t c; in >> c;) children.push_back(c);
  return children;
}

bool AnyAlive(const std::vector<pid_t>& pids) {
  // Scans the whole process list on each call and returns true as soon as one of the pids appears
  // in it; an empty list of pids gives false.
  for (const ProcessInfo& p : ListProcesses())
    for (pid_t pid : pids)
      if (p.pid == pid) return true;
  return false;
}

// Offices started for a worker carry its pid in their pipe name.
bool OfficeOfWorkerAlive(pid_t worker) {
  // The trailing underscore makes the match exact: without it, worker 12 would also match the pipe
  // name of a worker 123.
  std::string mark = "name=quizhost_" + std::to_string(worker) + "_";
  for (const ProcessInfo& p : ListProcesses())
    for (const std::string& a : p.argv)
      if (a.find(mark) != std::string::npos) return true;
  return false;
}

// Polls every 20 ms. A condition that already holds returns true even with ms 0. The deadline is
// tested only after a failed check, so the wait can run up to about 20 ms past ms.
bool WaitFor(const std::function<bool()>& condition, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Good items give the same result as grade --json; bad ones an error line each; the batch goes on.
TEST(CmdBatch, GradesEveryLineOnceAndReportsBadLines) {
  TempDir dir;
  std::string odd = dir / "a b \xff\xfe.docx";  // spaces and bytes that are not UTF-8
  fs::copy_file(kWordAnswer, odd);
  std::string manifest = Line("w", "word", kWordAnswer, kWordCriteria) + Line("x", "excel", kExcelAnswer, kExcelCriteria) +
                         Line("odd", "word", odd, kWordCriteria) +
                         Line("gone", "word", dir / "absent.docx", kWordCriteria) +
                         "{\"id\": \"broken\", \"kind\": \n" +
                         Line("ppt", "powerpoint", kWordAnswer, kWordCriteria) +
                         "{\"id\": \"win\", \"kind\": \"windows\", \"candidate\": \"x\", \"criteria\": \"c.ini\"}\n" +
                         "\n" + Line("w", "word", kWordAnswer, kWordCriteria);
  WriteFile(dir / "m.jsonl", manifest);
  // The exit code is 0 even though four lines fail: bad items are reported as result lines, not
  // through the exit code.
  ASSERT_EQ(RunBatch({dir / "m.jsonl", "-j", "2", "-o", dir / "r.jsonl"}, dir.path()), 0);
  std::vector<Json> lines = ResultLines(dir / "r.jsonl");
  EXPECT_EQ(lines.size(), 8u);
  // The keys are the id's JSON text with its quotes, which is why the lookups below write "\"w\"".
  std::map<std::string, Json> by_id = ResultsById(lines);

  // Each good item is graded alone with grade --json, and its batch line must equal that output
  // with the id added. The odd item shows that a path which is not UTF-8 reaches the grader
  // intact.
  for (auto [id, kind, candidate, criteria] : {std::tuple{"w", "word", kWordAnswer, kWordCriteria},
                                               std::tuple{"x", "excel", kExcelAnswer, kExcelCriteria},
                                               std::tuple{"odd", "word", odd, kWordCriteria}}) {
    SCOPED_TRACE(id);
    ToolRun single = RunGradeTool({"grade", kind, candidate, criteria, "--json"});
    Json expected = Json::parse(single.out);
    expected["id"] = id;
    EXPECT_EQ(by_id["\"" + std::string(id) + "\""], expected);
  }
  // The absent candidate file comes back as a result with status -2.
  EXPECT_EQ(by_id["\"gone\""]["status"], -2);
  struct Bad {
    std::string key, error;
  } bad[] = {{"\"ppt\"", "unknown kind \"powerpoint\""}, {"\"win\"", "windows task has no \"candidate\""}};
  for (const Bad& b : bad) EXPECT_NE(by_id[b.key].value("error", "").find(b.error), std::string::npos) << b.key;
  int broken = 0, duplicate = 0;
  for (const Json& j : lines) {
    std::string error = j.value("error", "");
    broken += j.value("line", 0) == 5 && error.find("line 5: not a JSON object") != std::string::npos;
    duplicate += j.value("line", 0) == 9 && error.find("line 9: the id \"w\" came before") != std::string::npos;
  }
  EXPECT_EQ(broken, 1);
  EXPECT_EQ(duplicate, 1);
}

TEST(CmdBatch, RefusesBadStartArguments) {
  TempDir dir;
  WriteFile(dir / "m.jsonl", Line("w", "word", kWordAnswer, kWordCriteria));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {{{dir / "m.jsonl", "--shard", "3/2"}, "--shard wants I/N"},
               {{dir / "m.jsonl", "--shard", "0/0"}, "--shard wants I/N"},
               {{dir / "m.jsonl", "--shard", "1/x"}, "--shard wants I/N"},
               {{dir / "m.jsonl", "-j", "0"}, "-j wants"},
               {{dir / "m.jsonl", "--resume"}, "--resume needs -o"},
               {{dir / "none.jsonl"}, "cannot read the manifest"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunGradeTool(args);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The shards of a manifest split it without overlap or gap; --resume skips what a file holds and
// drops a line an interruption cut off.
TEST(CmdBatch, ShardsSplitAndResumeCompletes) {
  TempDir dir;
  std::string manifest;
  for (int i = 1; i <= 7; ++i) manifest += Line("i" + std::to_string(i), "word", kWordAnswer, kWordCriteria);
  WriteFile(dir / "m.jsonl", manifest);
  std::map<std::string, int> seen;
  for (int shard = 1; shard <= 3; ++shard) {
    std::string out = dir / ("s" + std::to_string(shard));
    ASSERT_EQ(RunBatch({dir / "m.jsonl", "--shard", std::to_string(shard) + "/3", "-j", "1", "-o", out}, dir.path()), 0);
    std::vector<Json> lines = ResultLines(out);
    EXPECT_EQ(lines.size(), shard == 1 ? 3u : 2u);
    // The ids seen are counted across all shards. Seven distinct ids, each seen once, shows there
    // is no overlap and no gap.
    for (const Json& j : lines) ++seen[j["id"]];
  }
  EXPECT_EQ(seen.size(), 7u);
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;

  // One whole line of an earlier run and one it left half written.
  std::string whole = ReadFile(dir / "s1").substr(0, ReadFile(dir / "s1").find('\n') + 1);
  // The tail has no newline and cuts off item i4's result. --resume must drop it, regrade i4 and
  // every item missing from the file, and end with seven lines.
  WriteFile(dir / "r.jsonl", whole + "{\"id\": \"i4\", \"sta");
  ASSERT_EQ(RunBatch({dir / "m.jsonl", "-o", dir / "r.jsonl", "--resume"}, dir.path()), 0);
  std::vector<Json> lines = ResultLines(dir / "r.jsonl");
  EXPECT_EQ(lines.size(), 7u);
  EXPECT_EQ(ResultsById(lines).size(), 7u);
  // The line kept from the earlier run stays byte for byte at the start of the file.
  EXPECT_EQ(ReadFile(dir / "r.jsonl").substr(0, whole.size()), whole);
}

// A worker that dies costs only its item; an interrupted batch leaves whole lines and no process.
TEST(CmdBatch, SurvivesAWorkerCrashAndStopsCleanlyOnInterrupt) {
  // The legacy .doc item needs the office program to convert it, so the test cannot run without
  // it.
  if (FindProgram("soffice").empty()) GTEST_SKIP() << "soffice is not installed";
  TempDir dir;
  std::string legacy = SourceDir() + "/tests/fixtures/word/two.doc";
  std::string manifest = Line("slow", "word", legacy, kWordCriteria);
  for (int i = 1; i <= 3; ++i) manifest += Line("i" + std::to_string(i), "word", kWordAnswer, kWordCriteria);
  WriteFile(dir / "m.jsonl", manifest);
  // With -j 1 there is a single worker, and the slow legacy item is the first line it is given.
  pid_t batch = SpawnProcess({GradeToolPath(), "batch", dir / "m.jsonl", "-j", "1", "-o", dir / "r.jsonl"}, dir.path(), true);
  // The worker is busy starting its office for the legacy file when it is killed.
  std::vector<pid_t> workers;
  // Waits up to 60 s for exactly one child whose office is running. The pid is stored in workers
  // so it can be killed.
  ASSERT_TRUE(WaitFor([&] { return (workers = Children(batch)).size() == 1 && OfficeOfWorkerAlive(workers[0]); }, 60000));
  // SIGKILL gives the worker no chance to write anything. The batch must see the worker end and
  // record signal 9 as the slow item's error.
  kill(workers[0], SIGKILL);
  int code = -1;
  // After the crash the other three items must still reach status 0, and the batch must exit 0.
  ASSERT_TRUE(WaitProcess(batch, 120000, &code));
  EXPECT_EQ(code, 0);
  std::map<std::string, Json> by_id = ResultsById(ResultLines(dir / "r.jsonl"));
  EXPECT_EQ(by_id.size(), 4u);
  EXPECT_NE(by_id["\"slow\""].value("error", "").find("the worker ended while grading (signal 9)"), std::string::npos);
  for (const char* id : {"\"i1\"", "\"i2\"", "\"i3\""}) EXPECT_EQ(by_id[id]["status"], 0) << id;
  // An office started for the killed worker must also go away, within 10 s.
  EXPECT_TRUE(WaitFor([&] { return !OfficeOfWorkerAlive(workers[0]); }, 10000));

  // Interrupted while a worker converts: exit 128 + SIGINT, the file whole lines, nothing left running.
  batch = SpawnProcess({GradeToolPath(), "batch", dir / "m.jsonl", "-j", "2", "-o", dir / "i.jsonl"}, dir.path(), true);
  // With -j 2 there are two children. The next wait holds until one of them has an office running,
  // so the interrupt lands while a conversion is under way.
  ASSERT_TRUE(WaitFor([&] { return (workers = Children(batch)).size() == 2; }, 60000));
  ASSERT_TRUE(WaitFor([&] { return OfficeOfWorkerAlive(workers[0]) || OfficeOfWorkerAlive(workers[1]); }, 60000));
  kill(batch, SIGINT);
  ASSERT_TRUE(WaitProcess(batch, 30000, &code));
  // 128 plus the signal number is the usual exit status for a run ended by a signal: 130 for
  // SIGINT on Linux.
  EXPECT_EQ(code, 128 + SIGINT);
  std::vector<Json> lines = ResultLines(dir / "i.jsonl");
  EXPECT_LT(lines.size(), 4u);
  // Every worker and every office started for them must be gone within 10 s of the batch ending.
  EXPECT_TRUE(WaitFor([&] { return !AnyAlive(workers); }, 10000));
  for (pid_t w : workers) EXPECT_TRUE(WaitFor([&] { return !OfficeOfWorkerAlive(w); }, 10000));
}

}  // namespace
