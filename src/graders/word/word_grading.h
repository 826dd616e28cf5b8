// State shared by the phases of one Word grading run, and the criteria-file readers they use.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/ini_file.h"
#include "docx/word_automation.h"
#include "graders/criteria.h"
#include "graders/word/paragraph_criteria.h"

// Sentinels of absent integer keys: the document and paragraph keys, and the [table] keys.
inline constexpr int kWordAbsent = -1712;
inline constexpr int kTableAbsent = -999999;

struct WordGradingRun {
  WordAutomation& word;
  GradingState& state;
  const IniSnapshot& criteria = state.criteria;
  std::string& feedback = state.feedback;  // local feedback, appended to the caller's at the end
  double score = 0;                        // running score
  bool has_table = false;
};

// A points key: its text (at most 19 bytes) converted like atof; a missing key is worth 0.
double ReadPoints(const IniSnapshot::Section& section, std::string_view key);
// The same conversion of a value already found, and the cut of a text key's value.
double PointsOf(std::string_view value);
inline std::string_view ShortTextOf(std::string_view value) { return value.substr(0, 19); }
inline double ReadPoints(const IniSnapshot& criteria, std::string_view section, std::string_view key) {
  return ReadPoints(criteria.section(section), key);
}
// A text key cut to 19 bytes, empty when absent.
std::string_view ReadShortText(const IniSnapshot::Section& section, std::string_view key);
inline std::string_view ReadShortText(const IniSnapshot& criteria, std::string_view section, std::string_view key) {
  return ReadShortText(criteria.section(section), key);
}

// The table phase: checks the first table, adds points, appends fragments, sets has_table.
void GradeWordTable(WordGradingRun& run);

// One cell's properties as compared, ordered by name.
using CellProperties = std::map<std::string, std::string>;
using CheckSet = std::map<std::string, int>;
CellProperties ReadCellProperties(WordAutomation& word, int table, int row, int column);
void CompareCellProperties(const std::string& section, const std::string& prefix, double& score, int i,
                           int j, GradingState& state, CheckSet& rows, CheckSet& columns, const CellProperties& cell);

// What the paragraph walk reads from every non-empty paragraph it visits: the members of the Font
// that `font_members` (WordFontMember bits) names, the others at WordFont's defaults.
struct ParagraphReading {
  WordFont font;
  WordParagraphFormat format;
};
ParagraphReading ReadParagraph(WordAutomation& word, int index, unsigned font_members = kWordFontAll);

// The paragraph checks of one entry's criteria on paragraph `index` with trimmed text `text`;
// `subject` gives the feedback fragments' subject, asked for at the first failure only.
void CheckWordParagraph(WordGradingRun& run, const ParagraphCriteria& criteria,
                        const std::function<std::string()>& subject, const ParagraphReading& reading,
                        const std::string& text, int index);

// Text forms of the values the checks compare.
std::string FormatFloat(float value);    // "%f" of the value widened to double
std::string FormatColor(int value);      // "%06x"
