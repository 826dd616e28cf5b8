// The sections and keys the three graders read from a criteria file, with the form of each value,
// the bytes the grader reads of it and the feedback key its check reports with. The criteria checker
// and the criteria writer of quizhost-grade both work from this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class CriteriaKind { kWord, kExcel, kWindows };

enum class KeyForm {
  kText,       // any text
  kInteger,    // a decimal integer, optionally limited to [min, max] or to `allowed`
  kFloatText,  // "%f" form as the grader prints a float: digits, ".", six digits; > 0 when min is 1
  kColorText,  // "%06x" form: lower-case hexadecimal, at least six digits
  kPoints,     // a number of points (Word reads it like atof, Excel and Windows as an integer)
  kNumberList, // comma-separated decimal numbers
  kCellList,   // comma-separated row-column items such as 2-3
  kCellName,   // a cell name such as B5
  kCellNames,  // comma-separated cell names
  kNames,      // comma-separated names from `allowed`
  kPath,       // a path, Windows form allowed
  kPathList,   // comma-separated paths
};

// Section and key names are patterns: "#" stands for a decimal number, "@" for one column letter
// A-Z and "$" for a cell name (letters then digits). Names compare without regard to case.
struct CriteriaKey {
  CriteriaKind kind;
  std::string section;
  std::string key;
  KeyForm form;
  long long min = 0, max = 0;  // kInteger range when min < max; kFloatText: min 1 means above zero
  std::string allowed;         // kInteger or kNames: comma-separated allowed values; empty = any
  std::string feedback;        // feedback text key reported when the check fails; empty = none
  int buffer = 0;              // bytes the grader reads, the terminating zero included; 0 = no limit
};

// The whole table.
const std::vector<CriteriaKey>& CriteriaKeys();

// The entry for section/key of `kind`, or nullptr. `section_known` tells whether any entry has the
// section.
const CriteriaKey* FindCriteriaKey(CriteriaKind kind, std::string_view section, std::string_view key,
                                   bool* section_known = nullptr);

// Whether `name` fits `pattern` (see above), case-insensitively.
bool MatchesKeyPattern(std::string_view pattern, std::string_view name);

// The known section (or key of `section`) nearest to `name` in spelling, with the numbers of `name`
// put into the pattern; empty when nothing is close.
std::string NearestSection(CriteriaKind kind, std::string_view name);
std::string NearestKey(CriteriaKind kind, std::string_view section, std::string_view name);

// The property names of a Word table cell as compared ([row], [column], rc sections).
const std::vector<std::string>& WordCellProperties();
