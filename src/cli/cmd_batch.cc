// batch [MANIFEST] [-j N] [-o FILE [--resume|--force]] [--shard I/N]: grades a manifest of JSON lines with
// N worker processes, and writes one JSON result line per item. Legacy documents are converted by one
// kept-alive office that the workers share, one file at a time: on two cores a second office only
// competes with the first for the same processors and doubles the memory.
#include <ext/stdio_sync_filebuf.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <thread>

#include "batch/batch_manifest.h"
#include "batch/batch_request.h"
#include "batch/batch_run.h"
#include "cli/console.h"
#include "cli/tool_support.h"
#include "common/text.h"
#include "platform/document_converter.h"
#include "platform/file_system.h"
#include "platform/office_leftovers.h"
#include "platform/output_file.h"
#include "platform/program_name.h"
#include "platform/regular_file.h"

namespace {

const char kBatchUsage[] =
    "usage: quizhost-grade batch [MANIFEST|-] [-j N] [-o FILE [--resume|--force]] [--shard I/N]";

struct BatchOptions {
  std::string manifest = "-", output, shard = "1/1";
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool jobs_given = false, resume = false, force = false;
};

// Parses the options; the exit code of a refusal, or -1 when the batch can run.
int ParseBatchOptions(const Args& args, BatchOptions* options) {
  bool manifest_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "-j" && has_value) {
      char* end = nullptr;
      long n = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 256) return ToolFail("-j wants a number of workers from 1 to 256");
      options->jobs = static_cast<int>(n);
      options->jobs_given = true;
    } else if (a == "-o" && has_value) {
      options->output = args[++i];
    } else if (a == "--shard" && has_value) {
      options->shard = args[++i];
    } else if (a == "--resume") {
      options->resume = true;
    } else if (a == "--force") {
      options->force = true;
    } else if ((a.size() > 1 && a[0] == '-') || manifest_given) {
      return ToolFail(kBatchUsage);
    } else {
      options->manifest = a;
      manifest_given = true;
    }
  }
  if (options->resume && options->output.empty()) return ToolFail("--resume needs -o FILE");
  if (options->force && options->output.empty()) return ToolFail("--force needs -o FILE");
  if (options->resume && options->force)
    return ToolFail("--resume keeps FILE and --force replaces it: give one of them");
  return -1;
}

// Standard input and output as C++ streams for the readers that take one, going through C's stdio
// as the standard streams do: the tool sets up no standard streams (cli/console.h).
struct StdioStreams {
  __gnu_cxx::stdio_sync_filebuf<char> in_buffer{stdin}, out_buffer{stdout};
  std::istream in{&in_buffer};
  std::ostream out{&out_buffer};
};

void ShowProgress(const BatchProgress& p) {
  double rate = p.seconds > 0 ? p.done / p.seconds : 0;
  std::string left = rate > 0 ? std::to_string(static_cast<long long>((p.total - p.done) / rate)) + " s left" : "";
  StandardError() << "\r" << p.done << "/" << p.total << " done, " << StrPrintf("%.1f", rate) << "/s, " << left
                  << (p.errors ? ", " + std::to_string(p.errors) + " errors" : "") << "\033[K";
}

}  // namespace

int BatchCommand(const Args& args) {
  if (!args.empty() && args[0] == "--worker") {
    bool shared = args.size() >= 3 && args[1] == "--office";
    StdioStreams standard;
    return ServeBatchRequests(standard.in, standard.out, shared ? args[2] : "");
  }
  BatchOptions options;
  if (int refused = ParseBatchOptions(args, &options); refused >= 0) return refused;
  std::string error;
  std::optional<Shard> shard = ParseShard(options.shard, &error);
  if (!shard) return ToolFail(error);
  const std::string& output = options.output;
  const std::string exists = output + " exists; give --resume to go on from its results or --force to replace it";
  // Results of an earlier run are not lost by a repeated command: an existing file is continued
  // (--resume) or replaced (--force) only when asked.
  if (!options.resume && !options.force && IsRegularFile(output)) return ToolFail(exists);

  std::ifstream file;
  if (options.manifest != "-") {
    file.open(options.manifest, std::ios::binary);
    if (!file) return ToolFail("cannot read the manifest " + options.manifest);
  }
  ResultsSoFar so_far;
  if (options.resume) so_far = ReadResultsSoFar(output);
  StdioStreams standard;
  std::vector<BatchItem> items = ReadManifest(options.manifest == "-" ? standard.in : file, *shard, so_far);

  OutputFile out;
  if (!output.empty()) {
    // Without --force a regular file that appeared since the check above is not replaced either; a
    // line cut off by an interruption is dropped on --resume, so that the file stays whole lines.
    auto how = options.resume ? OutputFile::Opening::kContinue
               : options.force ? OutputFile::Opening::kReplace
                               : OutputFile::Opening::kNew;
    OutputFile::Opened opened = out.open(output, how, static_cast<std::uint64_t>(so_far.complete_size), &error);
    if (opened == OutputFile::Opened::kExists) return ToolFail(exists);
    if (opened == OutputFile::Opened::kFailed) return ToolFail("cannot write " + output + ": " + error);
  }

  WorkerCommand worker;
  worker.program = ExecutablePath();
  if (worker.program.empty()) return ToolFail("cannot find this program");
  worker.argv = {"quizhost-grade", "batch", "--worker"};
  // The workers' temporary files (their offices' profiles among them) live in one folder of the
  // batch, removed at the end even when a worker was killed before it could clean up.
  worker.temporary_folder = MakeTemporaryFolder("quizhost-batch-");
  if (worker.temporary_folder.empty()) return ToolFail("cannot create a temporary folder");
  auto is_legacy = [](const BatchItem& item) { return IsLegacyDocumentName(item.candidate); };
  // The one office converts a file at a time and converting is nearly all the work of a legacy
  // item: when every item is one, more workers would only add their own start-up.
  int jobs = options.jobs;
  if (!options.jobs_given && std::all_of(items.begin(), items.end(), [&](const BatchItem& item) {
        return !item.error.empty() || is_legacy(item);
      }))
    jobs = 1;
  // One office for the workers' legacy documents, in a folder of this process: what a batch that
  // was killed leaves there is removed by the next office's start.
  std::string office_folder;
  if (std::any_of(items.begin(), items.end(), is_legacy)) {
    RemoveOfficeLeftovers();
    office_folder = MakeOfficeFolder(&error);
    if (!office_folder.empty()) worker.argv.insert(worker.argv.end(), {"--office", office_folder});
  }
  bool show = ProgressLineShows();
  std::size_t total = items.size();
  BatchOutcome outcome = RunBatch(items, jobs, worker, out,
                                  [&](const BatchProgress& p) { if (show) ShowProgress(p); });
  if (show) StandardError() << "\n";
  RemoveOfficeFolder(office_folder);
  RemoveFolderTree(worker.temporary_folder);
  if (!outcome.failure.empty()) return ToolFail(outcome.failure);
  if (outcome.interrupted) {
    StandardError() << "quizhost-grade: batch interrupted by signal " << outcome.interrupted << " after " << outcome.done
                    << " of " << total << " items; --resume goes on from here\n";
    return 128 + outcome.interrupted;
  }
  return 0;
}
