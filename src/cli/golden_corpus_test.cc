// The golden corpus: `quizhost-grade inspect` on real Office documents (tests/fixtures/office, listed
// in its corpus.txt; see its README) against the output checked in beside them (golden/NAME.txt). A changed value shows as a
// line diff. To accept new output, run with QUIZHOST_UPDATE_GOLDENS=1, which rewrites the golden
// files, and review every changed line against the document's XML before committing it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/office";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A line diff of two texts ("-" expected, "+" actual, with the expected line number), from their
// longest common subsequence; very long texts fall back to the first differing lines.
std::string LineDiff(const std::string& expected, const std::string& actual) {
  std::vector<std::string> a = Lines(expected), b = Lines(actual);
  std::ostringstream out;
  size_t n = a.size(), m = b.size();
  if (n * m > 20'000'000) {
    size_t i = 0;
    while (i < n && i < m && a[i] == b[i]) ++i;
    out << "@" << i + 1 << "\n- " << (i < n ? a[i] : "<end>") << "\n+ " << (i < m ? b[i] : "<end>") << "\n";
    return out.str();
  }
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0, shown = 0;
  while ((i < n || j < m) && shown < 200) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] > lcs[i + 1][j])) {
      out << "@" << i + 1 << " + " << b[j] << "\n";
      ++j, ++shown;
    } else {
      out << "@" << i + 1 << " - " << a[i] << "\n";
      ++i, ++shown;
    }
  }
  return out.str();
}

// What inspect says about a document: its output, and its exit status and message when it fails.
std::string Inspect(const std::string& file) {
  ToolRun run = RunGradeTool({"inspect", file});
  std::string text = run.out;
  if (run.exit_code != 0) text += "exit=" + std::to_string(run.exit_code) + "\n" + run.err;
  // The message names the file: keep only its name, so the golden does not depend on the checkout.
  for (size_t at; (at = text.find(kCorpus + "/")) != std::string::npos;) text.erase(at, kCorpus.size() + 1);
  return text;
}

bool IsDocument(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".docx" || ext == ".xlsx" || ext == ".doc" || ext == ".xls";
}

// Binary .doc/.xls files go through the converter, which takes seconds each; they are checked in
// their own test. Protected ones are refused before conversion and stay in the fast corpus.
bool NeedsConverter(const fs::path& p) {
  std::string ext = p.extension().string();
  return (ext == ".doc" || ext == ".xls") && p.filename().string().find("protected") == std::string::npos;
}

void CheckAgainstGoldens(bool converted) {
  bool update = std::getenv("QUIZHOST_UPDATE_GOLDENS") != nullptr;
  // The corpus is listed in corpus.txt, one document a line ("#" starts a comment).
  std::vector<fs::path> documents;
  for (const std::string& line : Lines(ReadFile(kCorpus + "/corpus.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    fs::path doc = fs::path(kCorpus) / line;
    EXPECT_TRUE(fs::exists(doc) && IsDocument(doc)) << line << " is listed but is no document here";
    if (NeedsConverter(doc) == converted) documents.push_back(doc);
  }
  ASSERT_FALSE(documents.empty());
  // Each inspect is its own process; they run side by side, since a converted one spends seconds
  // waiting for its office to start.
  std::vector<std::future<std::string>> outputs;
  for (const fs::path& doc : documents) outputs.push_back(std::async(std::launch::async, Inspect, doc.string()));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const fs::path& doc = documents[i];
    std::string golden_path = kCorpus + "/golden/" + doc.filename().string() + ".txt";
    std::string actual = outputs[i].get();
    if (update) {
      WriteFile(golden_path, actual);
      continue;
    }
    ASSERT_TRUE(fs::exists(golden_path)) << "no golden output for " << doc.filename()
                                         << "; make one with QUIZHOST_UPDATE_GOLDENS=1 and review it";
    std::string expected = ReadFile(golden_path);
    EXPECT_TRUE(expected == actual) << doc.filename().string() << " differs from its golden output:\n"
                                    << LineDiff(expected, actual);
  }
  if (update) std::cout << "golden files rewritten: review `git diff tests/fixtures/office/golden` line by line\n";
}

TEST(GoldenCorpus, OfficeOpenXmlDocuments) { CheckAgainstGoldens(false); }

// The binary twins, converted by LibreOffice: the same texts as their Office Open XML twins.
TEST(GoldenCorpus, ConvertedBinaryDocuments) { CheckAgainstGoldens(true); }

TEST(GoldenCorpus, DiffShowsChangedLines) {
  EXPECT_EQ(LineDiff("a\nb\nc\n", "a\nB\nc\nd\n"), "@2 - b\n@3 + B\n@4 + d\n");
  EXPECT_EQ(LineDiff("same\n", "same\n"), "");
}

}  // namespace
