#include "graders/windows/grade_windows.h"

#include <climits>
#include <map>
#include <unordered_map>
#include <memory>

#include "common/fixed_texts.h"
#include "platform/ini_store.h"
#include "common/text.h"
#include "common/utils.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "graders/grade_result.h"
#include "graders/windows/indexed_checks.h"
#include "graders/windows/read_document_text.h"
#include "platform/desktop.h"
#include "platform/file_attributes.h"
#include "platform/file_name_text.h"
#include "platform/shortcut.h"
#include "platform/trash.h"

namespace {

// Buffer sizes of the criteria values (a value is cut to one byte less).
constexpr int kTodoBuffer = 256;
constexpr int kPathListBuffer = 1040;
constexpr int kPathBuffer = 260;
constexpr int kAttrNamesBuffer = 256;
constexpr int kContentBuffer = 1024;
// The feedback of one task stays below this size; a criteria file with a huge count of absent checks
// would otherwise repeat the same fragment without end.
constexpr size_t kMaxFeedbackBytes = 1 << 20;

struct Outcome {
  int64_t points = 0;
  bool passed = true;
  std::string fragment;
};

struct GradingRun {
  GradingState& state;
  const IniSnapshot& criteria = state.criteria;
  std::string& feedback = state.feedback;
  int64_t sum = 0;  // wide, so that a huge count of points cannot wrap around
  // What the run learnt about each path it tested (in the system's text): its spelling on disk and
  // whether something exists there. Each path is looked up once per run; the candidate's files do
  // not change while one task is graded.
  struct PathFacts {
    std::string on_disk;
    bool exists = false;
  };
  std::unordered_map<std::string, PathFacts> paths{};

  const PathFacts& facts(const std::string& path) {
    auto known = paths.find(path);
    if (known == paths.end()) {
      // Paths are kept in the system's text (GBK), which is what the feedback shows; the file
      // system is asked under the spelling the file has on disk.
      PathFacts f;
      f.on_disk = OnDiskPath(path);
      f.exists = PathExists(f.on_disk);
      known = paths.emplace(path, std::move(f)).first;
    }
    return known->second;
  }
  bool pathExists(const std::string& path) { return facts(path).exists; }
  const std::string& onDisk(const std::string& path) { return facts(path).on_disk; }

  void append(const std::string& fragment, int64_t times = 1) {
    if (fragment.empty()) return;
    for (int64_t i = 0; i < times && feedback.size() + fragment.size() <= kMaxFeedbackBytes; ++i)
      feedback += fragment;
  }
  // A point value; absent counts as 1.
  int64_t points(const std::string& key) const {
    int value = criteria.readIntOr("score", key.c_str(), INI_ABSENT);
    return value == INI_ABSENT ? 1 : value;
  }
  // A group bonus, added when present and greater than 0.
  void addBonus(const char* key) {
    int value = criteria.readIntOr("score", key, INI_ABSENT);
    if (value > 0) sum += value;
  }
  int count(const char* section) const { return criteria.readIntOr(section, "num", INI_ABSENT); }
  std::string text(const char* section, const std::string& key, int buffer) const {
    return criteria.readText(section, key, buffer);
  }
  // Runs grade(n) for n = 1..count, adding points and fragments; false when a check failed.
  template <typename Grade>
  bool forEachCheck(int count, const std::vector<IndexedKey>& keys, Grade grade) {
    bool all_passed = true;
    if (count <= 0) return all_passed;
    ForEachCheckIndex(count, PresentKeyIndices(criteria.bytes(), keys), grade,
                      [&](const Outcome& outcome, int64_t times) {
                        sum += outcome.points * times;
                        if (!outcome.passed) all_passed = false;
                        append(outcome.fragment, times);
                      });
    return all_passed;
  }
};

std::string NumberedKey(const char* prefix, int n) { return prefix + std::to_string(n); }

// A criteria path that starts with "DESKTOP" names a place on the user's desktop; every path is then
// brought into this system's form (separators, drive folders; text in GBK). `on_desktop` tells
// whether the rule applied.
std::string ResolveCriteriaPath(const std::string& written, bool* on_desktop = nullptr) {
  bool desktop = GbkStartsWith(written, "DESKTOP");
  if (on_desktop) *on_desktop = desktop;
  // Only the criteria's part is mapped: the desktop folder is a file-system name already.
  if (desktop) return FileNameToGbk(GetDesktopFolder()) + ToSlashes(written.substr(7));
  return MapWindowsPath(written);
}

void GradeIfExist(GradingRun& run) {
  run.forEachCheck(run.count("if_exist"), {{"if_exist", "item_"}, {"score", "if_exist_item_"}}, [&](int n) {
    Outcome out;
    std::string list = run.text("if_exist", NumberedKey("item_", n), kPathListBuffer);
    for (const auto& [index, written] : SplitToIndexMap(list, ",")) {
      std::string path = ResolveCriteriaPath(written);
      if (!run.pathExists(path)) {
        out.passed = false;
        out.fragment += path + std::string(run.state.text("exist")) + "<br>";
      }
    }
    if (out.passed) out.points = run.points(NumberedKey("if_exist_item_", n));
    return out;
  });
}

void GradeMove(GradingRun& run) {
  bool passed = run.forEachCheck(
      run.count("move"), {{"move", "src_"}, {"move", "target_"}, {"score", "move_src_"}}, [&](int n) {
        Outcome out;
        std::string src = ResolveCriteriaPath(run.text("move", NumberedKey("src_", n), kPathBuffer));
        std::string target = ResolveCriteriaPath(run.text("move", NumberedKey("target_", n), kPathBuffer));
        if (!run.pathExists(src) && run.pathExists(target)) {
          out.points = run.points(NumberedKey("move_src_", n));
        } else {
          out.passed = false;
          out.fragment = FixedText(TextId::kWinNotDetected) + src + FixedText(TextId::kWinMoveOperation) + "<br>";
        }
        return out;
      });
  if (passed) run.addBonus("move");
}

void GradeShortcut(GradingRun& run) {
  bool passed = run.forEachCheck(
      run.count("shortcut"), {{"shortcut", "shortcut_"}, {"shortcut", "target_"}, {"score", "shortcut_"}},
      [&](int n) {
        Outcome out;
        std::string target = run.text("shortcut", NumberedKey("target_", n), kPathBuffer);
        // The target is compared as written, and also in this system's form, which is what a link
        // made here records; the feedback names the file as it can be found here.
        std::string local_target = MapWindowsPath(target);
        bool on_desktop = false;
        std::string link = ResolveCriteriaPath(run.text("shortcut", NumberedKey("shortcut_", n), kPathBuffer), &on_desktop);
        std::string resolved;
        out.passed = false;
        if (!run.pathExists(link)) {
          out.fragment = FixedText(on_desktop ? TextId::kWinNotDetectedOnDesktop : TextId::kWinNotDetected) +
                         local_target + FixedText(TextId::kWinShortcutOf) + "<br>";
        } else if (!ResolveShortcut(run.onDisk(link), &resolved)) {
          out.fragment = local_target + FixedText(TextId::kWinShortcutCheckError) + "<br>";
        } else if (resolved == target || resolved == local_target) {
          out.passed = true;
          out.points = run.points(NumberedKey("shortcut_", n));
        } else {
          out.fragment = FixedText(TextId::kWinNotDetected) + local_target + FixedText(TextId::kWinShortcutOf) + "<br>";
        }
        return out;
      });
  if (passed) run.addBonus("shortcut");
}

void GradeDelete(GradingRun& run) {
  run.forEachCheck(run.count("delete"), {{"delete", "item_"}, {"score", "delete_item_"}}, [&](int n) {
    Outcome out;
    std::string name = run.text("delete", NumberedKey("item_", n), kPathBuffer);
    if (IsInRecycleBin(name)) {
      out.points = run.points(NumberedKey("delete_item_", n));
    } else {
      out.passed = false;
      // The name without its extension: the last four bytes, never half a character.
      std::string_view shown = GbkTruncate(name, name.size() > 4 ? name.size() - 4 : 0);
      out.fragment = FixedText(TextId::kWinNotDetected) + std::string(shown) +
                     FixedText(TextId::kWinDeleteOperation) + "<br>";
    }
    return out;
  });
}

bool HasNamedAttribute(const std::string& path, const std::string& name) {
  if (name == "hide") return HasFileAttribute(path, kAttributeHidden);
  if (name == "system") return HasFileAttribute(path, kAttributeSystem);
  if (name == "readonly") return HasFileAttribute(path, kAttributeReadOnly);
  if (name == "archive") return HasFileAttribute(path, kAttributeArchive);
  return false;
}

void GradeAttributes(GradingRun& run) {
  bool passed = true;
  // SplitToSet orders the names by their bytes: archive, hide, readonly, system.
  for (const auto& [name, unused] : SplitToSet(run.text("attr", "items", kAttrNamesBuffer), ",")) {
    int64_t points = run.points("attr_" + name);
    for (const auto& [index, written] : SplitToIndexMap(run.text("attr", name, kPathListBuffer), ",")) {
      std::string path = MapWindowsPath(written);
      if (!run.pathExists(path)) {
        passed = false;
      } else if (HasNamedAttribute(run.onDisk(path), name)) {
        run.sum += points;
      } else {
        passed = false;
        run.append(path + std::string(run.state.text(name.c_str())) + "<br>");
      }
    }
  }
  if (passed) run.addBonus("attr");
}

void GradeContent(GradingRun& run) {
  run.forEachCheck(run.count("content"), {{"content", "fn"}, {"content", "content"}, {"score", "content_fn"}},
                   [&](int n) {
                     Outcome out;
                     std::string written = run.text("content", NumberedKey("fn", n), kPathBuffer);
                     std::string file = MapWindowsPath(written);
                     if (!run.pathExists(file)) return out;  // skipped without a trace
                     std::string expected = run.text("content", NumberedKey("content", n), kContentBuffer);
                     int64_t points = run.points(NumberedKey("content_fn", n));
                     std::string text;
                     ReadDocumentText(written, text);
                     if (TrimBlanks(text) == TrimBlanks(expected)) {
                       out.points = points;
                       return out;
                     }
                     out.passed = false;
                     std::string explanation(run.state.text("content"));
                     if (points == 0) {
                       out.points = -1;
                       out.fragment = file + explanation + FixedText(TextId::kWinNotCopied) + "<br>";
                     } else {
                       out.fragment = file + explanation + "<br>";
                     }
                     return out;
                   });
}

}  // namespace

int GradeWindowsTask(const std::string& criteria_path, GradeResult& result, const std::string& web_root,
                     const IniFileReader& reader) {
  std::string& feedback = result.feedback;
  if (!PathExists(criteria_path)) {
    feedback += FixedText(TextId::kRelatedFileMissing);
    return kGradeFileMissing;
  }
  GradingState state = LoadGradingState(criteria_path, web_root, reader);
  const IniSnapshot& criteria = state.criteria;
  result.full_mark = criteria.readIntOr("score", "all_score", INI_ABSENT);

  GradingRun run{state};
  std::map<std::string, int> todo = SplitToSet(criteria.readText("todo", "item", kTodoBuffer), ",");
  // The groups run in this order whatever the order of the list.
  static constexpr std::pair<const char*, void (*)(GradingRun&)> kGroups[] = {
      {"if_exist", GradeIfExist}, {"move", GradeMove},       {"shortcut", GradeShortcut},
      {"delete", GradeDelete},     {"attr", GradeAttributes}, {"content", GradeContent},
  };
  for (const auto& [name, grade] : kGroups) {
    if (todo.count(name)) grade(run);
  }

  // A negative sum leaves the caller's score as it was.
  if (run.sum >= 0) result.score = static_cast<int>(std::min<int64_t>(run.sum, INT_MAX));
  result.done = IsDone(result.full_mark, result.score);
  feedback += state.feedback;
  return kGradeDone;
}
