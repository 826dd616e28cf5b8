/*
 * Checks the criteria key table from three sides. Every key in the shipped demo criteria files
 * must be found. Every lowercase name literal in the Word, Excel and Windows grader sources must
 * be a known name or the fixed start of one. A set of lookups and nearest-name suggestions must
 * give the expected form or spelling. The first two tests read files under QUIZHOST_SOURCE_DIR at
 * run time, so they need the source tree.
 */
#include "graders/criteria_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/text.h"

namespace {

// Every key of the shipped demo exam's criteria files is in the table.
TEST(CriteriaKeys, CoverEveryKeyOfTheDemoCriteria) {
  // Each demo file is looked up under its own grader kind, since the same section and key may be
  // known for one kind and not another.
  const std::pair<const char*, CriteriaKind> files[] = {{"word/1.ini", CriteriaKind::kWord},
                                                        {"excel/2.ini", CriteriaKind::kExcel},
                                                        {"windows/3.ini", CriteriaKind::kWindows}};
  int keys = 0;
  for (const auto& [name, kind] : files) {
    std::ifstream in(std::string(QUIZHOST_SOURCE_DIR) + "/dist/web/nginx/webroot/score/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string line, section;
    while (std::getline(in, line)) {
      // Blank lines and ';' comment lines hold no key and are skipped.
      std::string_view t = TrimBlanks(line);
      if (t.empty() || t[0] == ';') continue;
      if (t[0] == '[') {
        // A "[name]" line sets the section for every key line after it, until the next header.
        section = std::string(t.substr(1, t.find(']') - 1));
        continue;
      }
      // The key is the trimmed text before the first '='; a line without '=' is taken whole as the
      // key.
      std::string key(TrimBlanks(t.substr(0, t.find('='))));
      ++keys;
      EXPECT_NE(FindCriteriaKey(kind, section, key), nullptr) << name << " [" << section << "] " << key;
    }
  }
  // Requiring more than 40 keys keeps an empty or wrongly parsed file from passing with nothing
  // checked.
  EXPECT_GT(keys, 40);
}

// Every name literal in a grader's code is a section, a key (or the fixed start of a numbered key) or
// a feedback key of the table: a key that a grader reads and the table does not know fails here.
TEST(CriteriaKeys, AgreeWithTheNamesTheGradersRead) {
  // Literals of the graders' code that are not criteria names: file kinds, a file mode, a tool name.
  const std::set<std::string> kNotNames = {"x", "doc", "docx", "rb", "setfattr"};
  const std::pair<const char*, CriteriaKind> graders[] = {
      {"word", CriteriaKind::kWord}, {"excel", CriteriaKind::kExcel}, {"windows", CriteriaKind::kWindows}};
  for (const auto& [folder, kind] : graders) {
    std::set<std::string> known;
    for (const CriteriaKey& k : CriteriaKeys()) {
      if (k.kind != kind) continue;
      // Sections, keys and feedback keys are pooled into one set, so a literal passes if it
      // matches any of the three.
      for (const std::string& name : {k.section, k.key, k.feedback}) {
        // Only the part before the first '#', '@' or '$' is stored, so a name with a variable part
        // contributes just its fixed start.
        size_t pattern = name.find_first_of("#@$");
        known.insert(name.substr(0, pattern));
        // The fixed start of a derived name: "attr_" of attr_readonly, "score_" of score_size.
        for (size_t u = name.find('_'); u != std::string::npos && u < pattern; u = name.find('_', u + 1))
          known.insert(name.substr(0, u + 1));
      }
    }
    int literals = 0;
    // The folder of each grader is scanned; test sources are skipped so their own literals are not
    // held to the table.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUIZHOST_SOURCE_DIR) + "/src/graders/" + folder)) {
      std::string path = entry.path().string();
      if (entry.path().extension() != ".cc" || path.find("_test.cc") != std::string::npos) continue;
      std::ifstream in(path);
      std::string line;
      // Only quoted strings that start with a lowercase letter and contain only lowercase letters,
      // digits and underscores are counted, so format strings such as "series_%d" are not checked
      // here.
      const std::regex literal("\"([a-z][a-z0-9_]*)\"");
      while (std::getline(in, line)) {
        if (line.find("#include") == 0) continue;
        // Text after "//" is dropped so that names inside comments are not counted.
        line = line.substr(0, line.find("//"));
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
          std::string name = (*it)[1];
          if (kNotNames.count(name)) continue;
          ++literals;
          EXPECT_TRUE(known.count(name)) << path << ": \"" << name << "\" is not in the criteria key table";
        }
      }
    }
    // More than 30 checked literals per folder keeps a wrong folder or an empty scan from passing
    // with nothing checked.
    EXPECT_GT(literals, 30) << folder;
  }
}

TEST(CriteriaKeys, PatternsAndLookups) {
  struct Case {
    CriteriaKind kind;
    const char* section;
    const char* key;
    bool known;
    KeyForm form;
  };
  // The cases show that section and key match in either case ("P3", "Score_Bold"), and that
  // numbered sections such as "p12" and "rc2-3" are found. A "row" key needs digits in its number
  // position, so "2_name" is known and "x_name" is not.
  const Case cases[] = {
      {CriteriaKind::kWord, "p12", "size", true, KeyForm::kFloatText},
      {CriteriaKind::kWord, "P3", "Score_Bold", true, KeyForm::kPoints},
      {CriteriaKind::kWord, "rc2-3", "texture_fgp", true, KeyForm::kInteger},
      {CriteriaKind::kWord, "row", "2_score", true, KeyForm::kPoints},
      {CriteriaKind::kWord, "row", "2_name", true, KeyForm::kText},
      {CriteriaKind::kWord, "row", "x_name", false, KeyForm::kText},
      {CriteriaKind::kWord, "p1", "blod", false, KeyForm::kText},
      {CriteriaKind::kExcel, "content", "B12", true, KeyForm::kText},
      {CriteriaKind::kExcel, "content", "B12_color", true, KeyForm::kColorText},
      {CriteriaKind::kExcel, "content", "C_width", true, KeyForm::kFloatText},
      {CriteriaKind::kExcel, "content", "start", true, KeyForm::kInteger},
      {CriteriaKind::kExcel, "content", "row_7_pattern", true, KeyForm::kInteger},
      {CriteriaKind::kExcel, "chart", "series_formula_2", true, KeyForm::kText},
      {CriteriaKind::kExcel, "paragraph", "num", false, KeyForm::kText},
      {CriteriaKind::kWindows, "score", "content_fn3", true, KeyForm::kPoints},
      {CriteriaKind::kWindows, "attr", "readonly", true, KeyForm::kPathList},
  };
  for (const Case& c : cases) {
    const CriteriaKey* k = FindCriteriaKey(c.kind, c.section, c.key);
    EXPECT_EQ(k != nullptr, c.known) << c.section << " " << c.key;
    // The form is compared only for a key that is expected and found; an unknown key has no form
    // to check.
    if (k && c.known) {
      EXPECT_EQ(k->form, c.form) << c.section << " " << c.key;
    }
  }
  // The flag starts true so the call must actively clear it when it sees the unknown section
  // "tabel".
  bool section_known = true;
  FindCriteriaKey(CriteriaKind::kWord, "tabel", "row", &section_known);
  EXPECT_FALSE(section_known);
}

TEST(CriteriaKeys, NearestNamesKeepTheNumbers) {
  // A misspelt key is matched to its nearest known spelling, and a numbered part such as "3_" or
  // "row_4_" is carried over unchanged into the suggestion.
  EXPECT_EQ(NearestKey(CriteriaKind::kWord, "p1", "blod"), "bold");
  EXPECT_EQ(NearestKey(CriteriaKind::kWord, "p1", "scroe_size"), "score_size");
  EXPECT_EQ(NearestKey(CriteriaKind::kWord, "row", "3_blod"), "3_bold");
  EXPECT_EQ(NearestKey(CriteriaKind::kExcel, "content", "row_4_colorindx"), "row_4_colorindex");
  EXPECT_EQ(NearestSection(CriteriaKind::kWord, "tabel"), "table");
  // The Excel table's section is spelled "gloal", so the usual spelling "global" is led back to
  // it.
  EXPECT_EQ(NearestSection(CriteriaKind::kExcel, "global"), "gloal");
  // A name near no known key gives the empty string.
  EXPECT_EQ(NearestKey(CriteriaKind::kWord, "p1", "completely_unrelated"), "");
}

}  // namespace
