// The authoring library on its own (both editions): criteria written from a model answer give it the
// full mark and the untouched original nothing, and the checker finds nothing wrong with them.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "authoring/criteria_check.h"
#include "authoring/criteria_writer.h"

namespace {

namespace fs = std::filesystem;

// QUIZHOST_SOURCE_DIR is expected to come from the build, so fixture paths resolve whatever the
// test's working directory is.
std::string Source(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/" + name; }

void Write(const fs::path& path, const std::string& bytes) {
  // The parent folders are created first because the stream cannot open a file inside a folder
  // that does not exist; failures to write are not checked here.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each case writes criteria from an original and a model answer, lays them out under a temporary
// web root in the score/<folder>/ and score/info/ layout the checker reads, and then demands that
// the checker report nothing at all.
TEST(Authoring, WrittenCriteriaGradeTheModelFullAndPassTheChecker) {
  struct Case {
    CriteriaKind kind;
    const char* folder;
    const char* original;
    const char* model;
    int full_mark;
  } cases[] = {
      {CriteriaKind::kWord, "word", "dist/web/nginx/webroot/operation/1001/word/1.docx", "tests/fixtures/demo/answers/1.docx", 10},
      {CriteriaKind::kExcel, "excel", "dist/web/nginx/webroot/operation/1001/excel/2.xlsx", "tests/fixtures/demo/answers/2.xlsx", 10},
      {CriteriaKind::kWord, "word", "tests/fixtures/authoring/notice_original.docx", "tests/fixtures/authoring/notice_model.docx", 25},
      {CriteriaKind::kExcel, "excel", "tests/fixtures/authoring/sales_original.xlsx", "tests/fixtures/authoring/sales_model.xlsx", 30},
  };
  // The same fixed folder is wiped before every case, so a feedback file left by one case cannot
  // satisfy the next case's lookup.
  fs::path root = fs::temp_directory_path() / "quizhost-authoring-test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    fs::remove_all(root);
    WrittenCriteria written;
    std::string error;
    ASSERT_TRUE(WriteCriteria(c.kind, Source(c.original), Source(c.model), c.full_mark, "q.ini", "; test\n", &written,
                              &error))
        << error;
    EXPECT_EQ(written.full_mark, c.full_mark);
    EXPECT_EQ(written.model_score, c.full_mark);
    EXPECT_EQ(written.original_score, 0);
    EXPECT_GT(written.checks, 0);

    fs::path criteria = root / "score" / c.folder / "q.ini";
    Write(criteria, written.criteria);
    // The checker looks for feedback at web root + score/info/ + the [msg] path value, so this
    // file is found only when the written criteria name q.ini there.
    Write(root / "score" / "info" / "q.ini", written.feedback);
    CriteriaKind kind;
    // The path ends in score/<folder>/q.ini, so CriteriaKindOf decides by the folder alone, before
    // it looks at the contents.
    ASSERT_TRUE(CriteriaKindOf(criteria.generic_string(), written.criteria, &kind));
    EXPECT_EQ(kind, c.kind);
    CheckOptions options;
    // The trailing slash is needed because the checker appends score/info/ to the web root without
    // adding a separator.
    options.web_root = root.generic_string() + "/";
    // Indices are checked against the original; where no converter is installed this yields a
    // working-file finding, which fails the case.
    options.working_file = Source(c.original);
    for (const CheckFinding& finding : CheckCriteria(written.criteria, c.kind, options))
      ADD_FAILURE() << "line " << finding.line << ": " << finding.code << ": " << finding.text;
  }
  fs::remove_all(root);
}

// Tracing the text: the bold gate is written as blod, so score_bold=4 never runs (dead-points),
// the checks can earn 0 rather than 5 (score-sum), and blod is not a key of [p1] (unknown-key).
TEST(Authoring, CheckerFindsWhatGradesWrongWithoutAWord) {
  // A Word question whose points do not add up and whose bold check has a misspelt key.
  std::string bytes = "[score]\nall_score=5\n[msg]\npath=none.ini\n[paragraph]\nnum=1\np1=Title\n[p1]\nblod=-1\n"
                      "score_bold=4\n";
  std::vector<std::string> codes;
  for (const CheckFinding& finding : CheckCriteria(bytes, CriteriaKind::kWord, CheckOptions{"/nowhere/", ""}))
    codes.push_back(finding.code);
  // Only the presence of each code is asserted; any other findings are tolerated.
  for (const char* code : {"unknown-key", "dead-points", "score-sum"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

}  // namespace
