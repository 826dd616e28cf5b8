// The batch manifest: one JSON object per line with id, kind, candidate, criteria and webroot; the
// shard rule; the ids a results file already holds.
#pragma once

#include <istream>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BatchItem {
  int line = 0;          // line number in the manifest, from 1
  std::string id_json;   // the id as JSON text ("" when the line has none)
  std::string kind;      // word, excel, windows
  std::string candidate, criteria, webroot;  // file-system bytes
  std::string error;     // why the line cannot be graded; empty when it can
};

// Parses one manifest line. String values are UTF-8; bytes that are not UTF-8 (file names of another
// code page) may stand raw inside them and reach the paths unchanged. Paths are spelled as this
// system spells them (platform/file_name_text.h).
BatchItem ParseBatchLine(const std::string& text, int line);

// "I/N" with 1 <= I <= N; nullopt (and *error set) otherwise.
struct Shard {
  int index = 1, count = 1;
};
std::optional<Shard> ParseShard(const std::string& text, std::string* error);

// Whether the k-th (from 1) non-blank manifest line belongs to `shard`.
inline bool InShard(const Shard& shard, int k) { return (k - 1) % shard.count == shard.index - 1; }

// The ids (as JSON text) and the id-less lines ("line" keys) a results file holds. A last line
// without its line end (cut by an interruption) is not counted; *complete_size is the length of the
// file up to its last complete line.
struct ResultsSoFar {
  std::set<std::string> ids;
  std::set<int> lines;
  long long complete_size = 0;
};
ResultsSoFar ReadResultsSoFar(const std::string& path);

// The items of `shard` in the manifest `in`, in their order, without blank lines and without those
// `so_far` already answers. An id that came before makes its line an error item without id, so that
// every id stays on exactly one result line.
std::vector<BatchItem> ReadManifest(std::istream& in, const Shard& shard, const ResultsSoFar& so_far);
