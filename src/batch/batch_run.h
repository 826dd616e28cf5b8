// Grading a batch with worker processes: one item at a time per worker, one result line per item,
// written whole the moment its answer arrives, so that an interrupted batch leaves only whole lines
// behind. A worker that dies takes only its current item with it: that item gets an error line and
// a new worker takes over.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_manifest.h"
#include "platform/output_file.h"
#include "platform/worker_processes.h"

struct BatchProgress {
  std::size_t done = 0, total = 0, errors = 0;
  double seconds = 0;  // since the batch started
};

struct BatchOutcome {
  std::size_t done = 0, errors = 0;
  int interrupted = 0;  // the request that stopped the batch (see WorkerEvent), 0 when it ran through
  std::string failure;  // why the batch could not go on (results not writable, no worker); empty if none
};

// The result line of `item` (without line end): its id (or its manifest line when it has none), the
// keys of the worker's answer, and the milliseconds taken unless the answer is an error. *is_error
// tells which it was.
std::string ResultLine(const BatchItem& item, const std::string& answer, long long ms, bool* is_error);

// Grades `items` with up to `jobs` workers started as `worker` (each runs ServeBatchRequests), and
// writes a result line per item to `out`: items that carry an error at once, the others as their
// answers come. `progress` is called after every line.
BatchOutcome RunBatch(const std::vector<BatchItem>& items, int jobs, const WorkerCommand& worker, OutputFile& out,
                      const std::function<void(const BatchProgress&)>& progress);
