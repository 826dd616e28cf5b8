// The worker pool against a stand-in worker (tests/batch_worker/), real processes on both systems.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch/batch_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each instance gets a fresh empty folder under the system temp folder. The static counter gives
// each instance in this process its own name, and the destructor removes the folder without
// throwing.
struct ScratchFolder {
  ScratchFolder() {
    static int count = 0;
    path = fs::temp_directory_path() / ("quizhost-batch-run-test-" + std::to_string(++count));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Reads in binary so that line ends reach the comparisons unchanged.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

WorkerCommand FakeWorker() {
  WorkerCommand command;
  command.program = QUIZHOST_FAKE_BATCH_WORKER;
  command.argv = {"fake_batch_worker"};
  return command;
}

// An item the stand-in worker treats as `what` says (see fake_batch_worker.cc).
BatchItem Item(const std::string& id, const std::string& what) {
  // id_json holds JSON text, so the id is wrapped in quotes. `what` goes into the candidate path,
  // where the worker program reads it as its instruction.
  BatchItem item;
  item.id_json = "\"" + id + "\"";
  item.kind = "word";
  item.candidate = what;
  item.criteria = "c.ini";
  return item;
}

struct PoolRun {
  BatchOutcome outcome;
  std::vector<Json> lines;  // in the order written
  // Lines without an id are left out here. A repeated id would overwrite an earlier one, which is
  // why the tests compare the size of by_id with the number of items.
  std::map<std::string, Json> by_id;
  std::size_t progress_calls = 0;
};

PoolRun RunItems(const std::vector<BatchItem>& items, int jobs) {
  ScratchFolder folder;
  PoolRun run;
  {
    OutputFile out;
    std::string error;
    EXPECT_EQ(out.open((folder.path / "r.jsonl").string(), OutputFile::Opening::kNew, 0, &error),
              OutputFile::Opened::kYes);
    run.outcome = RunBatch(items, jobs, FakeWorker(), out, [&](const BatchProgress& p) {
      ++run.progress_calls;
      EXPECT_EQ(p.total, items.size());
    });
  }
  std::istringstream in(ReadAll(folder.path / "r.jsonl"));
  for (std::string line; std::getline(in, line);) {
    Json j = Json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    run.lines.push_back(j);
    // get<std::string> needs a string id, which every item made by Item has.
    if (j.contains("id")) run.by_id[j["id"].get<std::string>()] = j;
  }
  return run;
}

TEST(BatchRun, EveryItemGetsOneWholeLineWhateverItsWorkerDoes) {
  BatchItem bad = Item("bad", "ok:1");
  bad.error = "line 4: unknown kind";
  std::vector<BatchItem> items = {Item("a", "ok:7"), Item("crash", "exit:3"), Item("b", "ok:8"),
                                  bad,               Item("junk", "garbage"), Item("c", "ok:9"),
                                  Item("crash2", "exit:5"), Item("d", "ok:10")};
  // The same eight items run with one worker and with three. With one worker, each crash leaves
  // the pool empty until a replacement starts.
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    PoolRun run = RunItems(items, jobs);
    EXPECT_EQ(run.outcome.failure, "");
    EXPECT_EQ(run.outcome.interrupted, 0);
    EXPECT_EQ(run.outcome.done, items.size());
    // The four errors are the item that carried one, the two items whose worker exits, and the
    // item whose answer is unreadable.
    EXPECT_EQ(run.outcome.errors, 4u);
    ASSERT_EQ(run.lines.size(), items.size());
    ASSERT_EQ(run.by_id.size(), items.size());
    // The item that carried an error is answered before any worker starts.
    EXPECT_EQ(run.lines[0]["id"], "bad");
    EXPECT_EQ(run.lines[0]["error"], "line 4: unknown kind");
    // Workers that died are replaced: the items after them are graded.
    for (auto [id, score] : {std::pair{"a", 7}, {"b", 8}, {"c", 9}, {"d", 10}}) {
      EXPECT_EQ(run.by_id[id]["score"], score) << id;
      EXPECT_TRUE(run.by_id[id].contains("ms")) << id;
    }
    EXPECT_EQ(run.by_id["crash"]["error"], "the worker ended while grading (exit code 3)");
    EXPECT_EQ(run.by_id["crash2"]["error"], "the worker ended while grading (exit code 5)");
    EXPECT_EQ(run.by_id["junk"]["error"], "the worker gave no readable answer");
    EXPECT_FALSE(run.by_id["crash"].contains("ms"));
    EXPECT_EQ(run.progress_calls, items.size() + 1);  // once when the workers are up, once per line
  }
}

TEST(BatchRun, LinesAreWrittenAsAnswersArriveNotInManifestOrder) {
  // With two workers, "slow" and "quick1" start together, and "quick2" goes to whichever worker
  // frees up first, so "slow" is written last.
  PoolRun run = RunItems({Item("slow", "slow"), Item("quick1", "ok:1"), Item("quick2", "ok:2")}, 2);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines.back()["id"], "slow");
  EXPECT_EQ(run.outcome.errors, 0u);
}

TEST(BatchRun, AnItemWithoutIdIsAnsweredByItsLine) {
  BatchItem item = Item("", "ok:1");
  item.id_json.clear();
  item.line = 12;
  bool is_error = true;
  Json line = Json::parse(ResultLine(item, "{\"status\": 0}", 5, &is_error));
  EXPECT_FALSE(is_error);
  // The answer's keys follow the line number, and ms comes last because the answer is not an
  // error.
  EXPECT_EQ(line, Json::parse(R"({"line": 12, "status": 0, "ms": 5})"));
  line = Json::parse(ResultLine(Item("x", ""), "{\"error\": \"no\"}", 5, &is_error));
  EXPECT_TRUE(is_error);
  // An error answer gets no ms.
  EXPECT_EQ(line, Json::parse(R"({"id": "x", "error": "no"})"));
}

// What --resume and --force rely on: a results file is never replaced unasked, and continuing it
// drops the line an interruption cut off.
TEST(BatchRun, ResultsFileIsCreatedReplacedOrContinuedAsAsked) {
  ScratchFolder folder;
  std::string path = (folder.path / "r.jsonl").string(), error;
  {
    // Leaves a second line with no line end. The 10 given to kContinue below is exactly the length
    // of "{\"id\": 1}\n", so the cut line is dropped before the append.
    std::ofstream(path, std::ios::binary) << "{\"id\": 1}\n{\"id\": 2, \"cut";
  }
  OutputFile refused;
  // kNew refuses an existing file, while kReplace below empties it before writing.
  EXPECT_EQ(refused.open(path, OutputFile::Opening::kNew, 0, &error), OutputFile::Opened::kExists);
  {
    OutputFile continued;
    ASSERT_EQ(continued.open(path, OutputFile::Opening::kContinue, 10, &error), OutputFile::Opened::kYes);
    EXPECT_TRUE(continued.write("{\"id\": 3}\n"));
  }
  EXPECT_EQ(ReadAll(path), "{\"id\": 1}\n{\"id\": 3}\n");
  {
    OutputFile replaced;
    ASSERT_EQ(replaced.open(path, OutputFile::Opening::kReplace, 0, &error), OutputFile::Opened::kYes);
    EXPECT_TRUE(replaced.write("x\n"));
  }
  EXPECT_EQ(ReadAll(path), "x\n");
  OutputFile nowhere;
  // A path inside a folder that does not exist gives kFailed and a non-empty error.
  EXPECT_EQ(nowhere.open((folder.path / "no such folder" / "r").string(), OutputFile::Opening::kNew, 0, &error),
            OutputFile::Opened::kFailed);
  EXPECT_FALSE(error.empty());
}

}  // namespace
