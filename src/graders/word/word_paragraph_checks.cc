// The checks made on a paragraph that a criteria entry p<i> matched, in their fixed order.
#include <cstdint>
#include <functional>
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "graders/criteria.h"
#include "graders/word/word_grading.h"

ParagraphReading ReadParagraph(WordAutomation& word, int index, unsigned font_members) {
  return ParagraphReading{word.paragraphFont(index, font_members), word.paragraphFormat(index)};
}

namespace {

// Occurrences of `token` in `text`, not overlapping, counted up to `limit`. An empty token is found
// again at the same place every time, so it reaches the limit at once; that is answered without
// looping, since a large tokennumber would otherwise spin for billions of rounds.
std::int64_t CountTokens(const std::string& text, std::string_view token, std::int64_t limit) {
  if (limit <= 0) return 0;
  if (token.empty()) return limit;
  std::int64_t count = 0;
  std::size_t position = 0;
  while (count < limit) {
    if (position > text.size()) break;
    std::size_t found = GbkFind(text, token, position);
    if (found == std::string::npos) break;
    ++count;
    position = found + token.size();
  }
  return count;
}

class Checks {
 public:
  Checks(WordGradingRun& run, const ParagraphCriteria& criteria, const std::function<std::string()>& subject)
      : run_(run), criteria_(criteria), subject_of_(subject) {}

  void pass(ParagraphPoints points) { run_.score += criteria_.pointsOf(points); }
  void fail(const char* feedback_key, std::string_view infix = {}) {
    if (subject_.empty()) subject_ = subject_of_();  // formed at the first failure only
    run_.state.feedback += subject_;
    run_.state.fragment(infix, feedback_key);
  }

  // A text check runs when the criteria text is not empty; the document's value is put into text
  // form only then, as most paragraphs are checked for a few properties only.
  template <typename Actual>
  void textCheck(ParagraphText expected_key, Actual actual, ParagraphPoints points, const char* feedback_key,
                 std::string_view infix = {}) {
    std::string_view expected = criteria_.text(expected_key);
    if (expected.empty()) return;
    if (expected == actual()) {
      pass(points);
    } else {
      fail(feedback_key, infix);
    }
  }
  void floatCheck(ParagraphText expected, float actual, ParagraphPoints points, const char* feedback_key,
                  std::string_view infix = {}) {
    textCheck(expected, [actual] { return FormatFloat(actual); }, points, feedback_key, infix);
  }
  // An integer check runs when the criteria integer is present.
  void intCheck(ParagraphInt expected_key, int actual, ParagraphPoints points, const char* feedback_key) {
    int expected = criteria_.integer(expected_key);
    if (expected == kWordAbsent) return;
    if (expected == actual) {
      pass(points);
    } else {
      fail(feedback_key);
    }
  }

 private:
  WordGradingRun& run_;
  const ParagraphCriteria& criteria_;
  const std::function<std::string()>& subject_of_;
  std::string subject_;
};

}  // namespace

void CheckWordParagraph(WordGradingRun& run, const ParagraphCriteria& criteria,
                        const std::function<std::string()>& subject, const ParagraphReading& reading,
                        const std::string& text, int index) {
  using T = ParagraphText;
  using I = ParagraphInt;
  using P = ParagraphPoints;
  Checks c(run, criteria, subject);
  const WordFont& font = reading.font;
  const WordParagraphFormat& format = reading.format;

  c.floatCheck(T::kSize, font.size, P::kSize, "size");
  c.floatCheck(T::kKerning, font.kerning, P::kKerning, "kerning");
  c.floatCheck(T::kSpacing, font.spacing, P::kSpacing, "spacing");
  c.textCheck(T::kFontname, [&] { return std::string_view(font.name); }, P::kFontname, "font");
  c.intCheck(I::kEmboss, font.emboss, P::kEmboss, "emboss");
  c.textCheck(T::kColor, [&] { return FormatColor(font.color); }, P::kColor, "color");
  c.floatCheck(T::kLeftindent, format.left_indent, P::kLeftindent, "leftindent");
  c.floatCheck(T::kRightindent, format.right_indent, P::kRightindent, "rightindent");
  c.intCheck(I::kAlignment, format.alignment, P::kAlignment, "align");
  // Spacing after and before are graded together; spacebefore is compared even when empty.
  if (std::string_view spaceafter = criteria.text(T::kSpaceafter); !spaceafter.empty()) {
    if (spaceafter == FormatFloat(format.space_after) &&
        criteria.text(T::kSpacebefore) == FormatFloat(format.space_before)) {
      c.pass(P::kSpaceafter);
    } else {
      c.fail("space");
    }
  }
  // "%06f" prints the same text as "%f".
  c.textCheck(T::kLinespace, [&] { return StrPrintf("%06f", static_cast<double>(format.line_spacing)); },
              P::kLinespace, "space", FixedText(TextId::kWordLineSpacingInfix));
  c.floatCheck(T::kFirstlineindent, format.first_line_indent, P::kFirstlineindent, "indent",
               FixedText(TextId::kWordFirstLineInfix));
  // Length in bytes of the trimmed text; always runs, no fragment.
  if (criteria.integer(I::kWcount) == static_cast<int>(text.size())) c.pass(P::kWcount);
  c.intCheck(I::kScaling, font.scaling, P::kScaling, "scaling");
  c.intCheck(I::kUnderline, font.underline, P::kUnderline, "underline");
  c.intCheck(I::kTexture, font.shading_texture, P::kTexture, "texture");
  c.intCheck(I::kTextureBgp, font.shading_background, P::kTextureBgp, "texture_bgp");
  // The foreground check reports with the background's feedback text.
  c.intCheck(I::kTextureFgp, font.shading_foreground, P::kTextureFgp, "texture_bgp");
  c.intCheck(I::kBold, font.bold, P::kBold, "bold");
  c.intCheck(I::kItalic, font.italic, P::kItalic, "italic");
  // Token count: no fragment either way.
  int tokennumber = criteria.integer(I::kTokennumber);
  if (CountTokens(text, criteria.text(T::kToken), static_cast<std::int64_t>(tokennumber) + 1) == tokennumber)
    c.pass(P::kTokennumber);
  // Inline picture.
  if (criteria.integer(I::kPicture) == 1) {
    int itemindex = criteria.integer(I::kItemindex);
    int count = run.word.inlinePictureCount(index);
    if (itemindex < 0 || itemindex > count) {
      c.fail("picture");
    } else {
      c.pass(P::kItenindex);
      // itemindex 0 passes the first stage, but there is no picture 0: Word would raise an error
      // and stop the whole run; here the picture check fails instead.
      if (itemindex == 0) {
        c.fail("picture");
        return;
      }
      WordInlinePicture shape = run.word.inlinePicture(index, itemindex);
      if (FormatFloat(shape.height) == criteria.text(T::kPheight) &&
          FormatFloat(shape.width) == criteria.text(T::kPwidth) &&
          FormatFloat(shape.brightness) == criteria.text(T::kPbrightless)) {
        c.pass(P::kPheight);
      } else {
        c.fail("picture");
      }
    }
  }
}
