#include "graders/word/grade_word.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fixed_texts.h"
#include "common/plain_decimal.h"
#include "common/text.h"
#include "graders/grade_result.h"
#include "docx/word_automation.h"
#include "graders/word/paragraph_entries.h"
#include "graders/word/word_grading.h"
#include "platform/file_system.h"

double PointsOf(std::string_view value) {
  // atof of at most 19 bytes, NUL-terminated in a buffer of the reader's size.
  char text[20];
  value = ShortTextOf(value);
  double plain = 0;
  if (ParsePlainDecimal(value, &plain)) return plain;  // "1", "0.5": most points are written so
  value.copy(text, value.size());
  text[value.size()] = '\0';
  return std::atof(text);
}

double ReadPoints(const IniSnapshot::Section& section, std::string_view key) {
  std::string_view value;
  return section.find(key, &value) ? PointsOf(value) : 0;
}

std::string_view ReadShortText(const IniSnapshot::Section& section, std::string_view key) {
  return section.view(key, 20);
}

// A value in 64ths of a point (sizes, indents, spacing: what Word's measures mostly are) has at most
// six decimal places, all exact, and is written digit by digit. Any other goes to std::to_chars with a
// precision, which formats exactly as printf's "%f" does (correctly rounded, ties to even) at a
// fraction of printf's cost; a grading formats several values per paragraph.
std::string FormatFloat(float value) {
  double wide = value;
  double sixty_fourths = wide * 64;  // exact: a power of two
  if (std::fabs(wide) < 1e9 && sixty_fourths == std::floor(sixty_fourths)) {
    auto units = static_cast<std::uint64_t>(std::fabs(sixty_fourths));
    char text[32];
    char* end = text;
    if (std::signbit(wide)) *end++ = '-';  // printf writes -0.000000 too
    end = std::to_chars(end, text + sizeof text, units / 64).ptr;
    *end++ = '.';
    std::uint64_t millionths = units % 64 * 15625;  // 1/64 = 0.015625
    for (int place = 5; place >= 0; --place, millionths /= 10) end[place] = static_cast<char>('0' + millionths % 10);
    return std::string(text, end + 6);
  }
  char text[64];  // a float has at most 39 integer digits
  auto [end, error] = std::to_chars(text, text + sizeof text, wide, std::chars_format::fixed, 6);
  if (!std::isfinite(wide) || error != std::errc()) return StrPrintf("%f", wide);
  return std::string(text, end);
}

std::string FormatColor(int value) { return StrPrintf("%06x", static_cast<unsigned>(value)); }

namespace {

constexpr int kMaxParagraphEntries = 10000;
constexpr std::size_t kParagraphEntryBuffer = 64;  // the reader's buffer for an entry's text

// Subject of the feedback fragments of list entry e (from 0).
std::string ParagraphLabel(const NumberedText& paragraph_label, int title, int e) {
  if (title != 0 && e == 0) return FixedText(TextId::kWordTitleLabel);
  return paragraph_label(title != 0 ? e : e + 1);
}

// The running score as reported: never below zero, truncated toward zero. A sum beyond the range
// of the integer (points such as 1e30 in a criteria file) is held at its largest value instead of
// overflowing the conversion.
int ReportedScore(double running) {
  if (!(running >= 0)) return 0;
  if (running >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(running);
}

}  // namespace

int GradeWordDocument(const std::string& document, const std::string& criteria_path, GradeResult& result,
                      const std::string& web_root, const IniFileReader& reader) {
  std::string& feedback = result.feedback;
  if (!PathExists(document) || !PathExists(criteria_path)) {
    AppendFragment(feedback, FixedText(TextId::kFileNotFound));
    return kGradeFileMissing;
  }
  std::unique_ptr<WordAutomation> word = StartWordAutomation(document);
  if (!word) {
    AppendFragment(feedback, FixedText(TextId::kCannotStartWord));
    return kGradeCannotStart;
  }
  // An AutomationError from here on leaves the run: no totals, no local feedback, no quit. The
  // document is opened first: one that is refused (damaged, over the size caps) costs no reading
  // of the criteria.
  word->openAsNewDocument(document);
  word->selectWholeStory();
  GradingState state = LoadGradingState(criteria_path, web_root, reader);
  const IniSnapshot& criteria = state.criteria;

  WordGradingRun run{*word, state};
  GradeWordTable(run);

  int title = criteria.readIntOr("paragraph", "title", 1);
  int num = criteria.readIntOr("paragraph", "num", 20);
  int count = word->paragraphCount();
  // A num in the billions would take hours and more memory than there is, so at most
  // kMaxParagraphEntries entries are read (num still counts as the expected paragraph count).
  // Entry p<i> of the list names its section [p<i>]. Both are taken in one walk over the list and
  // one over the sections, first line and first section of a name winning as lookups by name
  // would answer; the walk below forms no names, and reads an entry's criteria once, when a
  // paragraph claims it.
  const std::size_t listed = static_cast<std::size_t>(std::clamp(num, 0, kMaxParagraphEntries));
  std::vector<std::string_view> entries(listed);
  std::vector<bool> entry_seen(listed);
  criteria.section("paragraph").forEachEntry([&](std::string_view key, std::string_view value) {
    int i = NumberOfKeyName(key, "p");
    if (i < 1 || static_cast<std::size_t>(i) > listed || entry_seen[static_cast<std::size_t>(i - 1)]) return;
    entry_seen[static_cast<std::size_t>(i - 1)] = true;
    entries[static_cast<std::size_t>(i - 1)] = value.substr(0, kParagraphEntryBuffer - 1);
  });
  std::vector<IniSnapshot::Section> entry_sections(listed);
  criteria.forEachSection([&](std::string_view name, const IniSnapshot::Section& section) {
    int i = NumberOfKeyName(name, "p");
    if (i >= 1 && static_cast<std::size_t>(i) <= listed) entry_sections[static_cast<std::size_t>(i - 1)] = section;
  });

  ParagraphEntries unused(entries);
  const NumberedText paragraph_label(FixedText(TextId::kWordParagraphLabel));
  int counter = 0;
  for (int k = 2; k <= count; ++k) {
    std::string text = word->paragraphText(k);
    std::string_view trimmed = TrimBlanks(text);
    text.erase(static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());  // in place: no copy
    text.erase(0, static_cast<std::size_t>(trimmed.data() - text.data()));
    if (text.empty()) continue;
    ++counter;
    int e = unused.claim(text);
    if (e < 0) continue;
    const ParagraphCriteria entry = ReadParagraphCriteria(entry_sections[static_cast<std::size_t>(e)]);
    CheckWordParagraph(run, entry, [&paragraph_label, title, e] { return ParagraphLabel(paragraph_label, title, e); },
                       ReadParagraph(*word, k, entry.font_members), text, k);
    // With a table in the document only the first matched paragraph is graded.
    if (run.has_table) break;
  }

  if (criteria.readIntOr("paragraph", "score_num", kWordAbsent) != kWordAbsent) {
    if (counter == num) {
      run.score += ReadPoints(criteria, "paragraph", "score_num");
    } else {
      AppendFragment(feedback, FixedText(TextId::kWordParagraphCountWrong));
    }
  }

  result.score = ReportedScore(run.score);
  int all_score = criteria.readIntOr("score", "all_score", kWordAbsent);
  result.full_mark = all_score == kWordAbsent ? 10 : all_score;
  result.done = IsDone(result.full_mark, result.score);
  feedback += run.feedback;
  word->quit();
  return kGradeDone;
}
