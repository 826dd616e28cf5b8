#include "graders/criteria.h"

#include <climits>

#include <gtest/gtest.h>

#include "common/text.h"
#include "test_support.h"

namespace {

TEST(WebRoot, JoinsTheThreeSettings) {
  TempDir install;
  ScopedEnv env("QUIZHOST_INSTALL_DIR", install.path());
  WriteFile(install / "conf/global.ini", "[webserver]\npath=P\nwebserver=W\nwebroot=R\\sub\n");
  EXPECT_EQ(GetWebRootFolder(), install.path() + "/P/W/R/sub/");
  std::filesystem::remove(install / "conf/global.ini");
  EXPECT_EQ(GetWebRootFolder(), install.path() + "////");  // the separators stay
}

TEST(FeedbackTexts, ReadThroughTheCriteriaFile) {
  TempDir root;
  std::string web = root.path() + "/";
  WriteFile(root / "score/info/q1.ini", "[msg]\nsize=wrong size\n");
  WriteFile(root / "score/word/1.ini", "[msg]\npath=q1.ini\n");
  WriteFile(root / "score/word/2.ini", "[score]\nall_score=10\n");
  IniFile with_texts(root / "score/word/1.ini");
  auto texts = OpenFeedbackTexts(with_texts, web);
  EXPECT_EQ(texts->path(), web + "score/info/q1.ini");
  EXPECT_EQ(ReadFeedbackText(texts.get(), "size"), "wrong size");
  EXPECT_EQ(ReadFeedbackText(texts.get(), "color"), "");

  for (const char* criteria : {"score/word/2.ini", "score/word/missing.ini"}) {
    auto none = OpenFeedbackTexts(IniFile(root / criteria), web);
    EXPECT_EQ(none->path(), web + "score/info/");
    EXPECT_EQ(ReadFeedbackText(none.get(), "size"), "") << criteria;
  }
  EXPECT_EQ(ReadFeedbackText(nullptr, "size"), "");
}

TEST(Feedback, FragmentsEndInBreaks) {
  std::string feedback = "x";
  AppendFragment(feedback, "subject", "explanation");
  AppendFragment(feedback, "only subject");
  EXPECT_EQ(feedback, "xsubjectexplanation<br>only subject<br>");
}

// Numbered names are what printf's "%s%d" writes, however long the prefix, and each reuses the
// buffer of the one before.
TEST(KeyName, NumberedNamesMatchTheFormattedOnes) {
  KeyName key;
  const std::string long_prefix(100, 'q');
  for (std::string_view prefix : {std::string_view("p"), std::string_view(""), std::string_view(long_prefix)}) {
    for (int n : {0, 7, 10000, -12, INT_MIN, INT_MAX}) {
      std::string_view formatted = key.format("%.*s%d", static_cast<int>(prefix.size()), prefix.data(), n);
      const std::string expected(formatted);
      EXPECT_EQ(key.numbered(prefix, n), expected);
    }
  }
}

// The inverse of numbered(): the prefix in either case and the digits as numbered() writes them.
TEST(KeyName, NumbersOfNumberedNames) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"p1", 1},    {"P12", 12},  {"p10000", 10000}, {"p999999999", 999999999}, {"p0", -1},
               {"p01", -1},  {"p", -1},    {"p1x", -1},       {"q1", -1},               {"p-1", -1},
               {"p+1", -1},  {"p 1", -1},  {"p1000000000", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(NumberOfKeyName(c.name, "p"), c.number) << c.name;
  KeyName key;
  for (int n : {1, 7, 123456}) EXPECT_EQ(NumberOfKeyName(key.numbered("rc", n), "RC"), n);
}

// A label with one "%d" reads as printf writes it, the number put in directly or, for any other
// format, through printf.
TEST(NumberedText, WritesWhatPrintfWrites) {
  for (const char* format : {"\xB5\xDA%d\xB6\xCE", "%d", "row %d:", "%05d", "%d%%", "no number"}) {
    NumberedText label(format);
    for (int n : {0, 7, 10000, -3, INT_MAX}) {
      EXPECT_EQ(label(n), StrPrintf(format, n)) << format << " " << n;
    }
  }
}

}  // namespace
