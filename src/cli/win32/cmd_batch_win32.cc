// batch in the Windows edition. The Linux coordinator's worker pool is built on POSIX pipes, poll and
// signal descriptors (cmd_batch.cc), which Windows lacks; until the pool runs on a process interface
// of the platform layer, the Windows edition says so instead of grading.
#include "cli/tool_support.h"

int BatchCommand(const Args&) {
  return ToolFail("batch is not available in the Windows edition yet: grade the items one by one with "
                  "\"quizhost-grade grade\", or run batch on Linux");
}
