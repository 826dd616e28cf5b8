// The checks made on a paragraph that a criteria entry p<i> matched, in their fixed order.
#include <cstdint>
#include <string>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "graders/criteria.h"
#include "graders/word/word_grading.h"

ParagraphReading ReadParagraph(WordAutomation& word, int index) {
  return ParagraphReading{word.paragraphFont(index), word.paragraphFormat(index)};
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
  Checks(WordGradingRun& run, const std::string& section, const std::string& subject)
      : run_(run), section_(run.criteria.section(section)), subject_(subject) {}

  std::string_view text(const char* key) const { return ReadShortText(section_, key); }
  int integer(const char* key) const { return section_.readIntOr(key, kWordAbsent); }
  void pass(const char* points_key) { run_.score += ReadPoints(section_, points_key); }
  void fail(const char* feedback_key, const std::string& infix = std::string()) {
    run_.state.fragment(subject_ + infix, feedback_key);
  }

  // A text check runs when the criteria text is not empty; the document's value is put into text
  // form only then, as most paragraphs are checked for a few properties only.
  template <typename Actual>
  void textCheck(std::string_view expected, Actual actual, const char* points_key, const char* feedback_key,
                 const std::string& infix = std::string()) {
    if (expected.empty()) return;
    if (expected == actual()) {
      pass(points_key);
    } else {
      fail(feedback_key, infix);
    }
  }
  void floatCheck(std::string_view expected, float actual, const char* points_key, const char* feedback_key,
                  const std::string& infix = std::string()) {
    textCheck(expected, [actual] { return FormatFloat(actual); }, points_key, feedback_key, infix);
  }
  // An integer check runs when the criteria integer is present.
  void intCheck(int expected, int actual, const char* points_key, const char* feedback_key) {
    if (expected == kWordAbsent) return;
    if (expected == actual) {
      pass(points_key);
    } else {
      fail(feedback_key);
    }
  }

 private:
  WordGradingRun& run_;
  IniSnapshot::Section section_;
  const std::string& subject_;
};

}  // namespace

void CheckWordParagraph(WordGradingRun& run, const std::string& section, const std::string& subject,
                        const ParagraphReading& reading, const std::string& text, int index) {
  Checks c(run, section, subject);
  // Every key of the section is read before the checks run.
  std::string_view size = c.text("size"), fontname = c.text("fontname"), color = c.text("color");
  std::string_view leftindent = c.text("leftindent"), rightindent = c.text("rightindent");
  std::string_view linespace = c.text("linespace"), spaceafter = c.text("spaceafter");
  std::string_view spacebefore = c.text("spacebefore"), kerning = c.text("kerning");
  std::string_view spacing = c.text("spacing"), firstlineindent = c.text("firstlineindent");
  std::string_view token = c.text("token"), pwidth = c.text("pwidth"), pheight = c.text("pheight");
  std::string_view pbrightless = c.text("pbrightless");
  int alignment = c.integer("alignment"), italic = c.integer("italic"), bold = c.integer("bold");
  int texture = c.integer("texture"), texture_bgp = c.integer("texture_bgp");
  int texture_fgp = c.integer("texture_fgp"), scaling = c.integer("scaling");
  int underline = c.integer("underline"), picture = c.integer("picture");
  int itemindex = c.integer("itemindex"), tokennumber = c.integer("tokennumber");
  int emboss = c.integer("emboss"), wcount = c.integer("wcount");

  const WordFont& font = reading.font;
  const WordParagraphFormat& format = reading.format;

  c.floatCheck(size, font.size, "score_size", "size");
  c.floatCheck(kerning, font.kerning, "score_kerning", "kerning");
  c.floatCheck(spacing, font.spacing, "score_spacing", "spacing");
  c.textCheck(fontname, [&] { return std::string_view(font.name); }, "score_fontname", "font");
  c.intCheck(emboss, font.emboss, "score_emboss", "emboss");
  c.textCheck(color, [&] { return FormatColor(font.color); }, "score_color", "color");
  c.floatCheck(leftindent, format.left_indent, "score_leftindent", "leftindent");
  c.floatCheck(rightindent, format.right_indent, "score_rightindent", "rightindent");
  c.intCheck(alignment, format.alignment, "score_alignment", "align");
  // Spacing after and before are graded together; spacebefore is compared even when empty.
  if (!spaceafter.empty()) {
    if (spaceafter == FormatFloat(format.space_after) && spacebefore == FormatFloat(format.space_before)) {
      c.pass("score_spaceafter");
    } else {
      c.fail("space");
    }
  }
  // "%06f" prints the same text as "%f".
  c.textCheck(linespace, [&] { return StrPrintf("%06f", static_cast<double>(format.line_spacing)); },
              "score_linespace", "space", FixedText(TextId::kWordLineSpacingInfix));
  c.floatCheck(firstlineindent, format.first_line_indent, "score_firstlineindent", "indent",
              FixedText(TextId::kWordFirstLineInfix));
  // Length in bytes of the trimmed text; always runs, no fragment.
  if (wcount == static_cast<int>(text.size())) c.pass("score_wcount");
  c.intCheck(scaling, font.scaling, "score_scaling", "scaling");
  c.intCheck(underline, font.underline, "score_underline", "underline");
  c.intCheck(texture, font.shading_texture, "score_texture", "texture");
  c.intCheck(texture_bgp, font.shading_background, "score_texture_bgp", "texture_bgp");
  // The foreground check reports with the background's feedback text.
  c.intCheck(texture_fgp, font.shading_foreground, "score_texture_fgp", "texture_bgp");
  c.intCheck(bold, font.bold, "score_bold", "bold");
  c.intCheck(italic, font.italic, "score_italic", "italic");
  // Token count: no fragment either way.
  if (CountTokens(text, token, static_cast<std::int64_t>(tokennumber) + 1) == tokennumber)
    c.pass("score_tokennumber");
  // Inline picture.
  if (picture == 1) {
    int count = run.word.inlinePictureCount(index);
    if (itemindex < 0 || itemindex > count) {
      c.fail("picture");
    } else {
      c.pass("score_itenindex");
      // itemindex 0 passes the first stage, but there is no picture 0: Word would raise an error
      // and stop the whole run; here the picture check fails instead.
      if (itemindex == 0) {
        c.fail("picture");
        return;
      }
      WordInlinePicture shape = run.word.inlinePicture(index, itemindex);
      if (FormatFloat(shape.height) == pheight && FormatFloat(shape.width) == pwidth &&
          FormatFloat(shape.brightness) == pbrightless) {
        c.pass("score_pheight");
      } else {
        c.fail("picture");
      }
    }
  }
}
