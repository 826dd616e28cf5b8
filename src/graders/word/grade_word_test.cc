// GradeWordDocument on python-docx fixtures (tests/fixtures/word/make_fixtures.py) with criteria
// files written per case.
#include "graders/word/grade_word.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "common/text.h"
#include "graders/grade_result.h"
#include "graders/word/paragraph_entries.h"
#include "graders/word/word_grading.h"
#include "counting_reader.h"
#include "many_entries_package.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/word/" + name;
}

const char kFeedbackTexts[] =
    "[msg]\nsize=SIZE\nkerning=KERNING\nspacing=SPACING\nfont=FONT\nemboss=EMBOSS\ncolor=COLOR\n"
    "leftindent=LEFT\nrightindent=RIGHT\nalign=ALIGN\nspace=SPACE\nindent=INDENT\nscaling=SCALING\n"
    "underline=UNDERLINE\ntexture=TEXTURE\ntexture_bgp=BGP\ntexture_fgp=FGP\nbold=BOLD\nitalic=ITALIC\n"
    "picture=PICTURE\ntext=TEXT\nname=NAME\nalignment=ALIGNMENT\nwidth=WIDTH\nheight=HEIGHT\n";

struct Result {
  int status;
  int full_mark;
  int score;
  std::string feedback;  // UTF-8
};

// Grades `document` against the criteria text (UTF-8) below a web root with feedback texts.
Result Grade(const std::string& document, const std::string& criteria_utf8) {
  TempDir root;
  WriteFile(root / "score/info/q_msg.ini", kFeedbackTexts);
  std::string criteria = root / "score/word/q.ini";
  WriteFile(criteria, Utf8ToGbk("[msg]\npath=q_msg.ini\n" + criteria_utf8));
  GradeResult graded{77, 77, false, ""};
  int status = GradeWordDocument(document, criteria, graded, root.path() + "/");
  return Result{status, graded.full_mark, graded.score, GbkToUtf8(graded.feedback)};
}

struct Case {
  const char* name;
  const char* document;
  const char* criteria;
  int score;
  const char* feedback;
};

void RunCases(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    Result r = Grade(Fixture(c.document), c.criteria);
    EXPECT_EQ(r.status, kGradeDone) << c.name;
    EXPECT_EQ(r.score, c.score) << c.name;
    EXPECT_EQ(r.feedback, c.feedback) << c.name;
  }
}

TEST(GradeWord, MissingFilesAndMissingConverter) {
  TempDir dir;
  WriteFile(dir / "q.ini", "[score]\nall_score=5\n");
  GradeResult graded{77, 77, false, "x"};
  int& full = graded.full_mark;
  int& score = graded.score;
  std::string& feedback = graded.feedback;
  EXPECT_EQ(GradeWordDocument(dir / "none.docx", dir / "q.ini", graded, dir.path() + "/"),
            kGradeFileMissing);
  EXPECT_EQ(GradeWordDocument(Fixture("two.docx"), dir / "none.ini", graded, dir.path() + "/"),
            kGradeFileMissing);
  {
    ScopedEnv path("PATH", dir.path());
    EXPECT_EQ(GradeWordDocument(Fixture("two.doc"), dir / "q.ini", graded, dir.path() + "/"),
              kGradeCannotStart);
  }
  EXPECT_EQ(GbkToUtf8(feedback), "x未找到相应文件<br>未找到相应文件<br>未能启动word<br>");
  EXPECT_EQ(full, 77);
  EXPECT_EQ(score, 77);
}

TEST(GradeWord, FullMarkAndTotals) {
  Result r = Grade(Fixture("paragraphs.docx"), "");
  EXPECT_EQ(r.status, kGradeDone);
  EXPECT_EQ(r.full_mark, 10);  // all_score absent
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.feedback, "");   // no [paragraph]: nothing graded, no count check
  r = Grade(Fixture("paragraphs.docx"), "[score]\nall_score=20\n");
  EXPECT_EQ(r.full_mark, 20);
  // Scores are truncated, negative sums become 0, and there is no upper limit.
  const Case cases[] = {
      {"7.9 truncated", "paragraphs.docx",
       "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=3.9\nalignment=1\nscore_alignment=4\n", 7, ""},
      {"negative", "paragraphs.docx", "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=-1.5\n", 0, ""},
      {"above full mark", "paragraphs.docx", "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=12abc\n", 12, ""},
      {"points not a number", "paragraphs.docx", "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=x1\n", 0, ""},
      {"huge points held", "paragraphs.docx", "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=1e30\n", 2147483647, ""},
  };
  RunCases(cases, std::size(cases));
}

TEST(GradeWord, ParagraphWalkAndLabels) {
  const Case cases[] = {
      {"title label", "paragraphs.docx", "[paragraph]\np1=第一章\n[p1]\nsize=12.000000\n", 0, "标题SIZE<br>"},
      {"title 0 numbers from 1", "paragraphs.docx",
       "[paragraph]\ntitle=0\np1=第一章\n[p1]\nsize=12.000000\n", 0, "第1段SIZE<br>"},
      {"labels after the title", "paragraphs.docx",
       "[paragraph]\np1=第一章\np2=Indented\np3=首行\n[p2]\nsize=1.000000\n[p3]\nsize=1.000000\n", 0,
       "第1段SIZE<br>第2段SIZE<br>"},
      {"the first paragraph is never examined", "paragraphs.docx",
       "[paragraph]\np1=Document\n[p1]\nsize=1.000000\n", 0, ""},
      {"the whole entry must begin the paragraph", "paragraphs.docx",
       "[paragraph]\np1=章 总则\np2=indented\n[p1]\nsize=1.000000\n[p2]\nsize=1.000000\n", 0, ""},
      // The first entry that is a prefix wins; the longer entry can only match a later paragraph.
      {"first prefix wins", "paragraphs.docx",
       "[paragraph]\ntitle=0\np1=合计\np2=合计 合计\n[p1]\nwcount=26\nscore_wcount=1\n[p2]\nsize=1.000000\n", 1, ""},
      {"an entry matches once", "paragraphs.docx",
       "[paragraph]\ntitle=0\np1=合计\np2=合计\n[p1]\nsize=1.000000\n[p2]\nsize=1.000000\n", 0, "第1段SIZE<br>"},
      // num limits the list: p2 is not read.
      {"num limits the entries", "paragraphs.docx",
       "[paragraph]\nnum=1\np1=第一章\np2=Indented\n[p2]\nsize=1.000000\n", 0, ""},
      // Entries and their sections are found as lookups by name find them: in either case, the
      // first line and the first section of a name; "p01" is not p1.
      {"names of entries and sections", "paragraphs.docx",
       "[paragraph]\ntitle=0\nP1=第一章\np1=Indented\np01=Indented\n[P1]\nsize=1.000000\n[p1]\nsize=2.000000\n", 0,
       "第1段SIZE<br>"},
      {"a later list line of a name is not the entry", "paragraphs.docx",
       "[paragraph]\ntitle=0\np1=nothing begins so\nP1=第一章\n[p1]\nsize=1.000000\n", 0, ""},
      {"a numbered section without its entry", "paragraphs.docx",
       "[paragraph]\ntitle=0\np01=第一章\n[p01]\nsize=1.000000\n[p1]\nsize=1.000000\n", 0, ""},
  };
  RunCases(cases, std::size(cases));
}

// The indexed entry list claims what a scan of the list in order would claim.
int ClaimByScan(std::vector<std::string_view>& entries, std::string_view text) {
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].empty() || !GbkStartsWith(text, entries[e])) continue;
    entries[e] = {};
    return static_cast<int>(e);
  }
  return -1;
}

TEST(ParagraphEntries, ClaimsTheFirstUnusedEntryThatBeginsTheText) {
  struct Case {
    std::vector<std::string_view> entries;
    std::vector<std::string_view> texts;
    std::vector<int> claimed;
  };
  const Case cases[] = {
      {{"ab", "a", "abc"}, {"abcd", "abcd", "abcd", "abcd"}, {0, 1, 2, -1}},  // list order, not length
      {{"abc", "ab"}, {"ab", "abc", "abc"}, {1, 0, -1}},
      {{"", "x", "x"}, {"", "xy", "xz"}, {-1, 1, 2}},                           // empty entries never match
      {{"\xb5\xda"}, {"\xb5\xda\xd2\xbb"}, {0}},                             // a whole GBK character
      {{"a\xb5"}, {"a\xb5\xda"}, {-1}},                                        // half a character is no prefix
  };
  for (const Case& c : cases) {
    ParagraphEntries entries(c.entries);
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(entries.claim(c.texts[i]), c.claimed[i]) << i;
  }
  // Random lists over a small alphabet, where prefixes and repeats are common. Half the texts begin
  // with an entry taken in list order, as documents follow their lists, so that claims of the first
  // unused entry and claims through the index interleave.
  std::mt19937 random(7);
  auto word = [&](std::size_t max) {
    std::string s(random() % (max + 1), ' ');
    for (char& ch : s) ch = "ab\xb5"[random() % 3];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> owned;
    for (int i = 0; i < 12; ++i) owned.push_back(word(3));
    const std::vector<std::string_view> listed(owned.begin(), owned.end());
    std::vector<std::string_view> scanned = listed;  // the scan empties what it claims
    ParagraphEntries entries(listed);
    std::size_t in_order = 0;
    for (int t = 0; t < 20; ++t) {
      std::string text = random() % 2 && in_order < owned.size() ? owned[in_order++] + word(2) : word(5);
      ASSERT_EQ(entries.claim(text), ClaimByScan(scanned, text)) << "round " << round << " text " << text;
    }
  }
}

// The criteria hold values as printf's "%f" wrote them, so the grader's own formatting must give the
// same text for every float: exact halves at the seventh decimal, the extremes and random bit patterns.
// An entry's record: the first line of a key counts (names compared without regard to case, as the
// section's lookups compare them), values are cut and parsed as the profile reader does, and the
// record names the Font members its checks compare.
TEST(ParagraphCriteria, RecordOfAnEntry) {
  struct Case {
    const char* lines;
    const char* size;
    int bold;
    double points_size;
    unsigned font_members;
  } cases[] = {
      {"size=12.000000\nscore_size=2.5\n", "12.000000", kWordAbsent, 2.5, kWordFontSize},
      {"SIZE=11.000000\nsize=12.000000\nBold=-1\nbold=0\n", "11.000000", -1, 0,
       kWordFontSize | kWordFontBold},
      {"size=\"13.000000\"\nscore_size=1234567890123456789012\n", "13.000000", kWordAbsent, 1234567890123456789.0,
       kWordFontSize},
      {"size=12345678901234567890123\nbold=-1x\n", "1234567890123456789", -1, 0, kWordFontSize | kWordFontBold},
      {"alignment=1\nleftindent=2.000000\n", "", kWordAbsent, 0, 0},
      {"fontname=SimSun\ntexture_fgp=3\nitalic=0\ncolor=0000ff\n", "", kWordAbsent, 0,
       kWordFontName | kWordFontShading | kWordFontItalic | kWordFontColor},
      {"kerning=1.000000\nspacing=0.500000\nscaling=100\nunderline=1\nemboss=0\n", "", kWordAbsent, 0,
       kWordFontKerning | kWordFontSpacing | kWordFontScaling | kWordFontUnderline | kWordFontEmboss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    IniSnapshot ini = IniSnapshot::FromBytes("q.ini", std::string("[p1]\n") + c.lines);
    ParagraphCriteria record = ReadParagraphCriteria(ini.section("p1"));
    EXPECT_EQ(record.text(ParagraphText::kSize), c.size);
    EXPECT_EQ(record.integer(ParagraphInt::kBold), c.bold);
    EXPECT_DOUBLE_EQ(record.pointsOf(ParagraphPoints::kSize), c.points_size);
    EXPECT_EQ(record.font_members, c.font_members);
  }
}

// Every key of an entry lands in its own place of the record, whatever the case of its name: the
// record agrees with looking each key up in the section.
TEST(ParagraphCriteria, EveryKeyLandsInItsPlace) {
  const char* texts[] = {"size", "fontname", "color", "leftindent", "rightindent", "linespace", "spaceafter",
                         "spacebefore", "kerning", "spacing", "firstlineindent", "token", "pwidth", "pheight",
                         "pbrightless"};
  const char* integers[] = {"alignment", "italic", "bold", "texture", "texture_bgp", "texture_fgp", "scaling",
                            "underline", "picture", "itemindex", "tokennumber", "emboss", "wcount"};
  const char* points[] = {"score_size", "score_kerning", "score_spacing", "score_fontname", "score_emboss",
                          "score_color", "score_leftindent", "score_rightindent", "score_alignment",
                          "score_spaceafter", "score_linespace", "score_firstlineindent", "score_wcount",
                          "score_scaling", "score_underline", "score_texture", "score_texture_bgp",
                          "score_texture_fgp", "score_bold", "score_italic", "score_tokennumber",
                          "score_itenindex", "score_pheight"};
  std::string lines = "[p1]\nscore_unknown=9\nsizes=9\n";
  int n = 0;
  for (const char* group : {"t", "i", "p"}) {
    const auto& names = group[0] == 't' ? std::vector<const char*>(std::begin(texts), std::end(texts))
                        : group[0] == 'i' ? std::vector<const char*>(std::begin(integers), std::end(integers))
                                          : std::vector<const char*>(std::begin(points), std::end(points));
    for (const char* name : names) {
      std::string written = name;
      if (++n % 2) written[0] = static_cast<char>(written[0] - 'a' + 'A');
      lines += written + "=" + std::to_string(n) + "\n";
    }
  }
  IniSnapshot ini = IniSnapshot::FromBytes("q.ini", lines);
  ParagraphCriteria record = ReadParagraphCriteria(ini.section("p1"));
  for (std::size_t k = 0; k < std::size(texts); ++k)
    EXPECT_EQ(record.texts[k], ReadShortText(ini, "p1", texts[k])) << texts[k];
  for (std::size_t k = 0; k < std::size(integers); ++k)
    EXPECT_EQ(record.integers[k], ini.readIntOr("p1", integers[k], kWordAbsent)) << integers[k];
  for (std::size_t k = 0; k < std::size(points); ++k)
    EXPECT_EQ(record.points[k], ReadPoints(ini, "p1", points[k])) << points[k];
  // Each key had a value of its own: the last points key was the 51st line.
  EXPECT_EQ(record.points[std::size(points) - 1], 51);
}

TEST(FormatFloat, WritesWhatPrintfWrites) {
  std::vector<float> values = {0.0f, -0.0f, 13.8f, 0.85f, 0.0000005f, -0.0000015f, 1e-45f, 3.4028235e38f,
                               -3.4028235e38f, 16777217.0f, 0.5f};
  for (int k = 1; k < 256; ++k) values.push_back(static_cast<float>(k) / 128.0f);  // ties at 1/128 steps
  for (int k = 1; k < 64; ++k) values.push_back(static_cast<float>(k) / 1048576.0f);
  for (int k = -700; k < 700; k += 3) values.push_back(static_cast<float>(k) / 64.0f);  // sizes, indents
  for (float f : {999999936.0f, 1e9f, -1e9f, 123456.5f}) values.push_back(f);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  for (float f : values) ASSERT_EQ(FormatFloat(f), StrPrintf("%f", static_cast<double>(f))) << f;
  EXPECT_EQ(FormatFloat(std::numeric_limits<float>::infinity()), "inf");
}

TEST(GradeWord, ParagraphCount) {
  // Paragraphs 2 to 14 of paragraphs.docx: 12 that are not empty.
  const Case cases[] = {
      {"count right", "paragraphs.docx", "[paragraph]\nnum=12\nscore_num=1.5\n", 1, ""},
      {"count wrong goes first", "paragraphs.docx",
       "[paragraph]\nnum=5\nscore_num=1\np1=第一章\n[p1]\nsize=1.000000\n", 0,
       "段落数目错误：可能没有合并或拆分段落。<br>标题SIZE<br>"},
      {"score_num absent", "paragraphs.docx", "[paragraph]\nnum=5\n", 0, ""},
      // An absurd num neither hangs nor exhausts memory; it is still the expected count.
      {"huge num", "paragraphs.docx", "[paragraph]\nnum=2000000000\nscore_num=1\np1=第一章\n[p1]\nsize=1.000000\n", 0,
       "段落数目错误：可能没有合并或拆分段落。<br>标题SIZE<br>"},
      // With a table the walk ends after the first match: only "Intro..." is counted and graded.
      {"a table ends the walk", "table.docx",
       "[table]\nrow=4\ncolumn=3\n[paragraph]\nnum=1\nscore_num=1\np1=Intro\np2=After\n[p1]\nwcount=32\n"
       "score_wcount=2\n[p2]\nsize=1.000000\n",
       3, ""},
  };
  RunCases(cases, std::size(cases));
}

TEST(GradeWord, ParagraphChecks) {
  const char* p = "paragraphs.docx";
  const Case cases[] = {
      {"size exact text", p, "[paragraph]\np1=第一章\n[p1]\nsize=16.000000\nscore_size=1\n", 1, ""},
      {"size 16 is not 16.000000", p, "[paragraph]\np1=第一章\n[p1]\nsize=16\nscore_size=1\n", 0, "标题SIZE<br>"},
      {"colour in BGR hex", p, "[paragraph]\np1=第一章\n[p1]\ncolor=0000ff\nscore_color=1\n", 1, ""},
      {"automatic colour has eight digits", p, "[paragraph]\np1=Last\n[p1]\ncolor=000000\n", 0, "标题COLOR<br>"},
      {"font name, alignment, bold", p,
       "[paragraph]\np1=第一章\n[p1]\nfontname=黑体\nscore_fontname=1\nalignment=1\nscore_alignment=1\n"
       "bold=-1\nscore_bold=1\nitalic=-1\n",
       3, "标题ITALIC<br>"},
      {"indents", p,
       "[paragraph]\np1=第一章\np2=Indented\n[p2]\nleftindent=36.000000\nscore_leftindent=1\n"
       "rightindent=18.000000\nscore_rightindent=1\nfirstlineindent=20.000000\n",
       2, "第1段首行INDENT<br>"},
      {"space after needs space before", p,
       "[paragraph]\np1=第一章\np2=Indented\np3=首行\n[p3]\nspaceafter=12.000000\nscore_spaceafter=1\n", 0,
       "第2段SPACE<br>"},
      {"space after and before", p,
       "[paragraph]\np1=第一章\np2=Indented\np3=首行\n[p3]\nspaceafter=12.000000\nspacebefore=6.000000\n"
       "score_spaceafter=1\nfirstlineindent=21.000000\nscore_firstlineindent=1\nwcount=16\nscore_wcount=1\n",
       3, ""},
      {"line spacing", p,
       "[paragraph]\np1=第一章\np2=Indented\np3=首行\n[p3]\nlinespace=12.000000\n", 0, "第2段行SPACE<br>"},
      {"line spacing right", p,
       "[paragraph]\np1=第一章\np2=Indented\np3=首行\n[p3]\nlinespace=18.000000\nscore_linespace=1\n", 1, ""},
      // Character formats on the text but not on the paragraph mark read as undefined.
      {"mixed formats", p,
       "[paragraph]\np1=Formatted\n[p1]\nitalic=-1\nunderline=3\nscaling=9999999\nscore_scaling=1\n"
       "texture_fgp=6\nemboss=0\nkerning=9999999.000000\nscore_kerning=1\n",
       2, "标题EMBOSS<br>标题UNDERLINE<br>标题BGP<br>标题ITALIC<br>"},
      {"checks run in their order", p,
       "[paragraph]\np1=Heading\n[p1]\nitalic=1\nbold=1\ntexture_bgp=1\ntexture=1\nunderline=1\nscaling=1\n"
       "firstlineindent=1\nlinespace=1\nspaceafter=1\nalignment=9\nrightindent=1\nleftindent=1\ncolor=1\n"
       "emboss=1\nfontname=x\nspacing=1\nkerning=1\nsize=1\n",
       0,
       "标题SIZE<br>标题KERNING<br>标题SPACING<br>标题FONT<br>标题EMBOSS<br>标题COLOR<br>标题LEFT<br>"
       "标题RIGHT<br>标题ALIGN<br>标题SPACE<br>标题行SPACE<br>标题首行INDENT<br>标题SCALING<br>"
       "标题UNDERLINE<br>标题TEXTURE<br>标题BGP<br>标题BOLD<br>标题ITALIC<br>"},
      {"token count exact", p, "[paragraph]\np1=合计\n[p1]\ntoken=合计\ntokennumber=3\nscore_tokennumber=1\n", 1, ""},
      {"token count too low", p, "[paragraph]\np1=合计\n[p1]\ntoken=合计\ntokennumber=2\nscore_tokennumber=1\n", 0, ""},
      {"empty token never passes", p,
       "[paragraph]\np1=合计\n[p1]\ntokennumber=2000000000\nscore_tokennumber=1\n", 0, ""},
      {"picture matches", p,
       "[paragraph]\np1=Picture\n[p1]\npicture=1\nitemindex=1\npheight=36.000000\npwidth=72.000000\n"
       "pbrightless=0.850000\nscore_itenindex=1\nscore_pheight=2\n",
       3, ""},
      {"picture size wrong", p,
       "[paragraph]\np1=Picture\n[p1]\npicture=1\nitemindex=1\npheight=36.000000\npwidth=72\n"
       "pbrightless=0.850000\nscore_itenindex=1\nscore_pheight=2\n",
       1, "标题PICTURE<br>"},
      {"no such picture", p,
       "[paragraph]\np1=Picture\n[p1]\npicture=1\nitemindex=2\nscore_itenindex=1\nscore_pheight=2\n", 0,
       "标题PICTURE<br>"},
      {"picture 0 fails the check", p,
       "[paragraph]\np1=Picture\n[p1]\npicture=1\nitemindex=0\nscore_itenindex=1\nscore_pheight=2\n", 1,
       "标题PICTURE<br>"},
      {"picture check off", p, "[paragraph]\np1=Picture\n[p1]\npicture=2\nitemindex=5\n", 0, ""},
  };
  RunCases(cases, std::size(cases));
}

TEST(GradeWord, TablePhase) {
  const char* t = "table.docx";
  const Case cases[] = {
      {"no table", "paragraphs.docx", "[table]\ncolumn=3\nrow=4\n", 0, "没有插入表格<br>"},
      {"no table, keys absent", "paragraphs.docx", "[table]\ncolumn=3\n", 0, ""},
      {"size and border", t,
       "[table]\nrow=4\ncolumn=3\nb_color=0\nb_width=4\nscore_row=1\nscore_column=1\nscore_color=1\nscore_width=1.5\n",
       4, ""},
      {"count fragments without keys", t, "", 0, "表格行数错误<br>表格列数错误<br>"},
      {"row all bold", t, "[table]\nrow=4\ncolumn=3\n[row]\ncheck=1\n1_bold=-1\n1_score=2\n", 2, ""},
      {"row fails at its first cell only", t,
       "[table]\nrow=4\ncolumn=3\n[row]\ncheck=1\n1_alignment=0\n1_bold=0\n1_score=2\n", 0,
       "第1行第1列ALIGNMENT<br>第1行第1列BOLD<br>"},
      {"row without expected values", t, "[table]\nrow=4\ncolumn=3\n[row]\ncheck=1\n1_score=2\n", 0, ""},
      {"row beyond the table earns", t, "[table]\nrow=4\ncolumn=3\n[row]\ncheck=9\n9_score=1\n", 1, ""},
      {"cell text ignores the cell marks", t,
       "[table]\nrow=4\ncolumn=3\n[cell]\ncheck=2-3\n[rc2-3]\ntext=合计\nscore_text=1\nsize=11\nscore_size=1\n", 1,
       "第2行第3列SIZE<br>"},
      {"cell format", t,
       "[table]\nrow=4\ncolumn=3\n[cell]\ncheck=1-1,3-2\n[rc1-1]\nsize=11.000000\nscore_size=1\nheight=24.000000\n"
       "score_height=1\nwidth=144.000000\nscore_width=1\n[rc3-2]\ntexture_bgp=7\nscore_texture_bgp=1\n",
       4, ""},
      // Cell (1,1) is compared row-wise only; column 1 of the other rows column-wise.
      {"row before column", t,
       "[table]\nrow=4\ncolumn=3\n[row]\ncheck=1\n1_bold=-1\n1_score=2\n[column]\ncheck=1\n1_bold=0\n1_score=1\n"
       "[cell]\ncheck=1-1\n[rc1-1]\nbold=0\n",
       3, ""},
      {"column fails", t,
       "[table]\nrow=4\ncolumn=3\n[column]\ncheck=2\n2_text=3\n2_score=1\n", 0,
       "第1行第2列TEXT<br>"},
      {"list items are not trimmed", t, "[table]\nrow=4\ncolumn=3\n[row]\ncheck= 1, 2\n1_bold=0\n1_score=1\n 2_score=1\n",
       0, "第1行第1列BOLD<br>"},
  };
  RunCases(cases, std::size(cases));
}

TEST(GradeWord, CriteriaAndFeedbackTextsAreReadOncePerRun) {
  // Failing checks on a matched paragraph (each takes a feedback text) and hundreds of entries that
  // match nothing (each a criteria key).
  std::string criteria = "[paragraph]\nnum=300\np1=第一章\n";
  for (int i = 2; i <= 300; ++i) criteria += "p" + std::to_string(i) + "=none" + std::to_string(i) + "\n";
  criteria += "[p1]\nsize=1.000000\nfontname=X\ncolor=000001\nbold=5\nitalic=5\nunderline=7\n"
              "[table]\nrow=9\ncolumn=9\n[score]\nall_score=10\n";
  Result expected = Grade(Fixture("paragraphs.docx"), criteria);
  ASSERT_NE(expected.feedback, "");

  TempDir root;
  std::string texts = root / "score/info/q_msg.ini";
  std::string path = root / "score/word/q.ini";
  WriteFile(texts, kFeedbackTexts);
  WriteFile(path, Utf8ToGbk("[msg]\npath=q_msg.ini\n" + criteria));
  CountingIniReader counting;
  GradeResult graded{77, 77, false, ""};
  EXPECT_EQ(GradeWordDocument(Fixture("paragraphs.docx"), path, graded, root.path() + "/", counting.reader()),
            kGradeDone);
  EXPECT_EQ(counting.reads, (std::map<std::string, int>{{path, 1}, {texts, 1}}));
  EXPECT_EQ(GbkToUtf8(graded.feedback), expected.feedback);
  EXPECT_EQ(graded.score, expected.score);
  EXPECT_EQ(graded.full_mark, expected.full_mark);
}

TEST(GradeWord, DocumentOverItsCapsIsRefusedBeforeTheCriteriaAreRead) {
  TempDir root;
  std::string bomb = root / "bomb.docx";
  ASSERT_TRUE(WriteManyEntriesPackage(bomb));  // 10,001 entries
  WriteFile(root / "q.ini", "[score]\nall_score=5\n");
  CountingIniReader counting;
  GradeResult graded{77, 77, false, "x"};
  EXPECT_THROW(GradeWordDocument(bomb, root / "q.ini", graded, root.path() + "/", counting.reader()), AutomationError);
  EXPECT_TRUE(counting.reads.empty());
  EXPECT_EQ(graded.feedback, "x");
  EXPECT_EQ(graded.score, 77);
}

TEST(GradeWord, AutomationErrorLeavesTheRun) {
  // Word refuses the rows of a table with vertically merged cells; the error reaches the caller
  // and nothing of the run is reported.
  TempDir root;
  WriteFile(root / "q.ini", "[table]\nrow=3\ncolumn=2\nscore_row=1\n");
  GradeResult graded{77, 77, false, "x"};
  int& full = graded.full_mark;
  int& score = graded.score;
  std::string& feedback = graded.feedback;
  EXPECT_THROW(GradeWordDocument(Fixture("merged.docx"), root / "q.ini", graded, root.path() + "/"),
               AutomationError);
  EXPECT_EQ(full, 77);
  EXPECT_EQ(score, 77);
  EXPECT_EQ(feedback, "x");
  // A damaged candidate file likewise.
  WriteFile(root / "bad.docx", "PK\x03\x04 damaged");
  EXPECT_THROW(GradeWordDocument(root / "bad.docx", root / "q.ini", graded, root.path() + "/"),
               AutomationError);
}

}  // namespace
