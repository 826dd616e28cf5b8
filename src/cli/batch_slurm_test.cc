// The shipped Slurm job script on a private single-node Slurm, and the shape of the Kubernetes Job.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/batch_test_support.h"

namespace {

// The folder holding the shipped Slurm job script, the Kubernetes Job and the example manifest.
const std::string kBatchFolder = SourceDir() + "/tools/batch/";

// Starts munged, slurmctld and slurmd in a folder of their own and stops them, whatever the outcome.
class PrivateSlurm {
 public:
  // started records whether the start script exited with 0. The destructor runs the stop script
  // even when starting failed, so whatever did start is stopped.
  explicit PrivateSlurm(const std::string& folder) : folder_(folder) {
    started_ = RunProcess({SourceDir() + "/tests/slurm/private-slurm.sh", "start", folder_}, "", 120000) == 0;
  }
  ~PrivateSlurm() { RunProcess({SourceDir() + "/tests/slurm/private-slurm.sh", "stop", folder_}, "", 60000); }
  bool started() const { return started_; }
  std::string conf() const { return folder_ + "/slurm.conf"; }

 private:
  std::string folder_;
  bool started_ = false;
};

// Runs `script` with sh and the arguments $1, $2, ... in `env`; its exit code.
int Shell(const std::string& script, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // "sh" becomes $0, so the arguments start at $1. Paths passed as arguments rather than spliced
  // into the script keep spaces or quotes in them from breaking it.
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  int code = -1;
  pid_t pid = SpawnProcess(argv, "", true, env);
  // If the wait fails, the process is killed, and -1 stands unless WaitProcess set a code.
  if (!WaitProcess(pid, 60000, &code)) KillProcess(pid);
  return code;
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  // The search resumes one character past each match, so overlapping matches count: "aa" in "aaa"
  // counts 2.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(BatchSlurm, ArrayOfThreeGradesEveryIdOnceLikeALocalBatch) {
  // A program counts as present when it is found on the search path or under /usr/sbin.
  for (const char* program : {"munged", "slurmctld", "slurmd", "sbatch", "soffice"})
    if (FindProgram(program).empty() && FindProgram(std::string("/usr/sbin/") + program).empty())
      GTEST_SKIP() << program << " is not installed";
  TempDir dir;
  std::string manifest = kBatchFolder + "example-manifest.jsonl";
  std::vector<std::string> env = {"XDG_DATA_HOME=" + dir / "data", "QUIZHOST_GRADE=" + GradeToolPath(),
                                  "MANIFEST=" + manifest, "RESULTS=" + dir / "shards"};
  // The local batch gives the expected results: six items, each by id.
  ASSERT_EQ(RunBatch({manifest, "-o", dir / "local.jsonl"}, SourceDir(), env), 0);
  std::map<std::string, Json> local = ResultsById(ResultLines(dir / "local.jsonl"));
  ASSERT_EQ(local.size(), 6u);

  std::filesystem::create_directories(dir / "slurm");
  PrivateSlurm slurm(dir / "slurm");
  ASSERT_TRUE(slurm.started()) << ReadFile(dir / "slurm/slurmctld.log") << ReadFile(dir / "slurm/slurmd.log");
  env.push_back("SLURM_CONF=" + slurm.conf());
  // The job is watched here rather than with sbatch --wait, which polls at growing intervals of up
  // to ten seconds and so adds that much to every run.
  ASSERT_EQ(Shell("sbatch --parsable --array=1-3 --cpus-per-task=1 --chdir=\"$1\" --output=\"$2/task-%a.log\" \"$3\" "
                  ">\"$2/job\"",
                  {SourceDir(), dir.path(), kBatchFolder + "quizhost-grade-batch.sbatch"}, env),
            0);
  std::string job = ReadFile(dir / "job");
  // sbatch --parsable prints the job id, possibly followed by ";" and a cluster name, and a line
  // end; only the id is kept.
  job = job.substr(0, job.find_first_of(";\n"));
  std::string tasks;
  // With -o, scontrol prints each task of the array job on one line. Any final state counts as
  // ended, so a failed task ends the wait at once and is caught by the checks below instead of by
  // a timeout.
  auto finished = [&] {
    Shell("scontrol -o show job \"$1\" >\"$2/tasks\"", {job, dir.path()}, env);
    tasks = ReadFile(dir / "tasks");
    std::istringstream lines(tasks);
    int ended = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find("JobState=COMPLETED") != std::string::npos || line.find("JobState=FAILED") != std::string::npos ||
          line.find("JobState=CANCELLED") != std::string::npos || line.find("JobState=TIMEOUT") != std::string::npos)
        ++ended;
    return ended == 3;
  };
  // WaitFor takes the limit and the polling interval as its last two numbers, and shows the last
  // scontrol output when the limit passes.
  ASSERT_TRUE(WaitFor("the three tasks of job " + job + " end", finished, [&] { return tasks; }, 480000, 250));
  // The space after the index keeps ArrayTaskId=1 from matching a line for task 10 or above.
  for (int task = 1; task <= 3; ++task) EXPECT_NE(tasks.find("ArrayTaskId=" + std::to_string(task) + " "), std::string::npos);
  EXPECT_EQ(CountOf(tasks, "JobState=COMPLETED"), 3) << tasks << ReadFile(dir / "task-1.log");
  // Slurm writes the exit code and the signal as "code:signal", so 0:0 is a clean exit with no
  // signal.
  EXPECT_EQ(CountOf(tasks, "ExitCode=0:0"), 3) << tasks;

  std::vector<Json> all;
  // Six items over three shards gives two result lines per task, each task writing its own file
  // under the RESULTS folder.
  for (int shard = 1; shard <= 3; ++shard) {
    std::vector<Json> lines = ResultLines(dir / ("shards/shard-" + std::to_string(shard) + ".jsonl"));
    EXPECT_EQ(lines.size(), 2u) << "shard " << shard;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  // ResultsById drops ms, so differing timings do not matter. Equality means every id was graded
  // in exactly one shard, with the local batch's result.
  EXPECT_EQ(ResultsById(all), local);  // every id once, with the local batch's result
}

TEST(BatchSlurm, KubernetesJobRunsTheSameCommandPerIndex) {
  if (FindProgram("/usr/bin/python3").empty()) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  // The Job as data, through the YAML parser: its kind, its completion mode and its command line.
  std::string script =
      "import json, sys, yaml\n"
      "job = yaml.safe_load(open(sys.argv[1]))\n"
      "c = job['spec']['template']['spec']['containers'][0]\n"
      "print(json.dumps({'kind': job['kind'], 'mode': job['spec']['completionMode'],\n"
      "  'completions': job['spec']['completions'], 'shards': [e['value'] for e in c['env'] if e['name'] == 'SHARDS'],\n"
      "  'command': ' '.join(c['command'] + c['args'])}))\n";
  WriteFile(dir / "shape.py", script);
  pid_t pid = SpawnProcess({"/bin/sh", "-c", "/usr/bin/python3 \"$0\" \"$1\" > \"$2\"", dir / "shape.py",
                            kBatchFolder + "quizhost-grade-batch.yaml", dir / "shape.json"},
                           "", true);
  int code = -1;
  ASSERT_TRUE(WaitProcess(pid, 60000, &code));
  ASSERT_EQ(code, 0);
  Json shape = Json::parse(ReadFile(dir / "shape.json"));
  EXPECT_EQ(shape["kind"], "Job");
  EXPECT_EQ(shape["mode"], "Indexed");
  // There must be exactly one SHARDS variable, and it must equal the number of completions, so the
  // indices' --shard I/N values together cover the whole manifest.
  EXPECT_EQ(shape["shards"], Json::array({std::to_string(shape["completions"].get<int>())}));
  std::string command = shape["command"];
  std::string sbatch = ReadFile(kBatchFolder + "quizhost-grade-batch.sbatch");
  // The sbatch script must carry the same command pieces as the Job: the batch command, a shard
  // taken from a variable, an output file and --resume.
  for (const char* part : {"quizhost-grade}\" batch ", "--shard \"$", " -o \"$", "--resume"})
    EXPECT_NE(sbatch.find(part), std::string::npos) << part;
  // JOB_COMPLETION_INDEX starts at 0 while shards are numbered from 1, and ParseShard refuses a
  // shard of 0, so the Job adds 1.
  for (const char* part : {"quizhost-grade batch manifest.jsonl", "--shard \"$i/$SHARDS\"", "-o \"results/shard-$i.jsonl\"",
                           "--resume", "JOB_COMPLETION_INDEX + 1"})
    EXPECT_NE(command.find(part), std::string::npos) << part;
}

}  // namespace
