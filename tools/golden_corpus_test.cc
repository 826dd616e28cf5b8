// The golden corpus: `quizhost-grade inspect` on real Office documents against the output checked in
// beside each corpus list (golden/NAME.txt). The lists are tests/fixtures/office/corpus.txt (Word and
// Excel files of the shared fixtures folder's office/, and the documents made here with LibreOffice)
// and tests/fixtures/office-2/corpus.txt (the shared office-2/). A changed value shows as a line diff.
// To accept new output, run with QUIZHOST_UPDATE_GOLDENS=1, which rewrites the golden files, and
// review every changed line against the document's XML before committing it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// A corpus: the folder in this tree with its list and goldens (and the documents made here), and the
// shared fixtures folder that holds the documents taken from other projects.
struct Corpus {
  std::string tree;
  std::string shared;
};

const Corpus kOffice{std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/office", "office"};
const Corpus kOffice2{std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/office-2", "office-2"};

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
  // The message names the file: keep only its name, so the golden does not depend on where it lies.
  std::string folder = fs::path(file).parent_path().string() + "/";
  for (size_t at; (at = text.find(folder)) != std::string::npos;) text.erase(at, folder.size());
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

enum class Source { kMadeHere, kShared };

// The listed documents of `corpus` from one source that do (or do not) need the converter. A listed
// document that is neither in the tree nor in a present shared folder fails the test.
std::vector<fs::path> ListedDocuments(const Corpus& corpus, Source source, bool converted) {
  std::vector<fs::path> documents;
  for (const std::string& line : Lines(ReadFile(corpus.tree + "/corpus.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    fs::path here = fs::path(corpus.tree) / line;
    bool made_here = fs::exists(here);
    if (made_here != (source == Source::kMadeHere)) continue;
    fs::path doc = made_here ? here : fs::path(SharedFixture(corpus.shared + "/" + line));
    EXPECT_TRUE(fs::exists(doc) && IsDocument(doc)) << line << " is listed but is no document at " << doc;
    if (NeedsConverter(doc) == converted) documents.push_back(doc);
  }
  return documents;
}

void CheckAgainstGoldens(const Corpus& corpus, Source source, bool converted) {
  bool update = std::getenv("QUIZHOST_UPDATE_GOLDENS") != nullptr;
  std::vector<fs::path> documents = ListedDocuments(corpus, source, converted);
  ASSERT_FALSE(documents.empty());
  // Each inspect is its own process; they run side by side, since a converted one spends seconds
  // waiting for its office to start.
  std::vector<std::future<std::string>> outputs;
  for (const fs::path& doc : documents) outputs.push_back(std::async(std::launch::async, Inspect, doc.string()));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const fs::path& doc = documents[i];
    std::string golden_path = corpus.tree + "/golden/" + doc.filename().string() + ".txt";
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
  if (update) std::cout << "golden files rewritten: review `git diff " << corpus.tree << "/golden` line by line\n";
}

TEST(GoldenCorpus, DocumentsMadeHere) { CheckAgainstGoldens(kOffice, Source::kMadeHere, false); }

// The binary documents, converted by LibreOffice: the same texts as their Office Open XML twins.
TEST(GoldenCorpus, ConvertedDocumentsMadeHere) { CheckAgainstGoldens(kOffice, Source::kMadeHere, true); }

TEST(GoldenCorpus, OfficeDocuments) {
  SKIP_WITHOUT_SHARED_FIXTURES(kOffice.shared);
  CheckAgainstGoldens(kOffice, Source::kShared, false);
}

TEST(GoldenCorpus, ConvertedOfficeDocuments) {
  SKIP_WITHOUT_SHARED_FIXTURES(kOffice.shared);
  CheckAgainstGoldens(kOffice, Source::kShared, true);
}

TEST(GoldenCorpus, SecondSetOfOfficeDocuments) {
  SKIP_WITHOUT_SHARED_FIXTURES(kOffice2.shared);
  CheckAgainstGoldens(kOffice2, Source::kShared, false);
}

TEST(GoldenCorpus, DiffShowsChangedLines) {
  EXPECT_EQ(LineDiff("a\nb\nc\n", "a\nB\nc\nd\n"), "@2 - b\n@3 + B\n@4 + d\n");
  EXPECT_EQ(LineDiff("same\n", "same\n"), "");
}

}  // namespace
