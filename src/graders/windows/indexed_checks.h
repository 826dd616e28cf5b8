// Checks numbered 1..num ("item_1", "item_2", ...). A criteria file may name a count far larger than
// the keys it holds; every index whose keys are all absent has the same outcome, so a run of such
// indices is graded once and counted for the whole run. The work stays linear in the size of the
// criteria file whatever the count.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One key family of a check: [section] prefix + N.
struct IndexedKey {
  const char* section;
  const char* prefix;
};

// The indices N for which some key of `keys` is present in the INI file's bytes `data`. Names are
// compared without regard to case, as the INI reader does; a key that the reader would not find
// may be listed too (such an index is then merely graded on its own).
std::set<int> PresentKeyIndices(std::string_view data, const std::vector<IndexedKey>& keys);

// Calls grade(n) for every n in 1..count and hands each result to record(result, times): indices in
// `present` one by one with times = 1, each run of other indices with one grade() of its first index
// and times = the length of the run.
template <typename Grade, typename Record>
void ForEachCheckIndex(int count, const std::set<int>& present, Grade grade, Record record) {
  int64_t next = 1;
  for (int n : present) {
    if (n > count) break;
    if (n < next) continue;
    if (n > next) record(grade(static_cast<int>(next)), n - next);
    record(grade(n), int64_t{1});
    next = static_cast<int64_t>(n) + 1;
  }
  if (next <= count) record(grade(static_cast<int>(next)), static_cast<int64_t>(count) - next + 1);
}
