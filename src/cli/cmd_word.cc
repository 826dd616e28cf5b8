// quizhost-grade grade word / inspect FILE.docx|.doc
#include <string>

#include "cli/console.h"
#include "common/automation_error.h"
#include "common/text.h"
#include "graders/word/grade_word.h"
#include "docx/docx_word_automation.h"
#include "docx/word_automation.h"
#include "graders/word/word_grading.h"
#include "platform/code_page.h"
#include "cli/tool_support.h"

namespace {

// A text as a criteria author reads it: UTF-8, control characters written as escapes.
std::string ShownUtf8(const std::string& utf8) {
  // Works byte by byte, so bytes 0x80 and above pass unchanged and multibyte UTF-8 stays whole.
  // Other control bytes become \xNN; for example, 0x01 becomes \x01. Quote and backslash are
  // escaped so the text reads unambiguously between quotes.
  std::string out;
  for (unsigned char c : utf8) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += StrPrintf("\\x%02x", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// For GBK texts: converted to UTF-8 first, then escaped the same way.
std::string Shown(const std::string& gbk) { return ShownUtf8(GbkToUtf8(gbk)); }

// The model of a .docx answers texts with every character; other automations only in GBK.
DocxWordAutomation* Model(WordAutomation& word) { return dynamic_cast<DocxWordAutomation*>(&word); }

// Paragraph k counts from 1. Font and format come from ReadParagraph, as the grader reads them.
void PrintParagraph(WordAutomation& word, int k) {
  // The trimmed GBK text; wcount below is its size in bytes, not in characters.
  std::string text(TrimBlanks(word.paragraphText(k)));
  ParagraphReading r = ReadParagraph(word, k);
  const WordFont& f = r.font;
  const WordParagraphFormat& p = r.format;
  // For a .docx the UTF-8 text from the model is shown, so characters outside GBK (the emoji in
  // the tests) are not lost.
  std::string shown = Model(word) ? ShownUtf8(std::string(TrimBlanks(Model(word)->paragraphTextUtf8(k)))) : Shown(text);
  StandardOutput() << "paragraph " << k << ": text=\"" << shown << "\"\n";
  StandardOutput() << "  size=" << FormatFloat(f.size) << " fontname=" << GbkToUtf8(f.name)
                   << " color=" << FormatColor(f.color) << " bold=" << f.bold << " italic=" << f.italic
                   << " underline=" << f.underline << " emboss=" << f.emboss << " kerning=" << FormatFloat(f.kerning)
                   << " spacing=" << FormatFloat(f.spacing) << " scaling=" << f.scaling << " texture=" << f.shading_texture
                   << " texture_bgp=" << f.shading_background << " texture_fgp=" << f.shading_foreground << "\n";
  StandardOutput() << "  alignment=" << p.alignment << " leftindent=" << FormatFloat(p.left_indent)
                   << " rightindent=" << FormatFloat(p.right_indent)
                   << " firstlineindent=" << FormatFloat(p.first_line_indent)
                   << " spacebefore=" << FormatFloat(p.space_before) << " spaceafter=" << FormatFloat(p.space_after)
                   << " linespace=" << StrPrintf("%06f", static_cast<double>(p.line_spacing)) << " wcount=" << text.size()
                   << "\n";
  // Inline pictures of the paragraph, numbered from 1.
  int pictures = word.inlinePictureCount(k);
  for (int n = 1; n <= pictures; ++n) {
    WordInlinePicture pic = word.inlinePicture(k, n);
    StandardOutput() << "  picture itemindex=" << n << ": pheight=" << FormatFloat(pic.height)
                     << " pwidth=" << FormatFloat(pic.width) << " pbrightless=" << FormatFloat(pic.brightness) << "\n";
  }
}

// Prints the table count, then only table 1: its size, the border from tableBorder(1, 1), and each
// cell's properties.
void PrintFirstTable(WordAutomation& word) {
  int tables = word.tableCount();
  StandardOutput() << "tables: " << tables << "\n";
  if (tables == 0) return;
  WordBorder border = word.tableBorder(1, 1);
  int rows = word.tableRowCount(1);
  StandardOutput() << "table 1: row=" << rows << " column=" << word.tableColumnCount(1) << " b_color=" << border.color_index
                   << " b_width=" << border.line_width << "\n";
  // The row and column counts are already printed when reading cells fails; the failure is
  // reported as a line of output, not as an exit code.
  try {
    for (int i = 1; i <= rows; ++i) {
      int cells = word.rowCellCount(1, i);
      for (int j = 1; j <= cells; ++j) {
        CellProperties cell = ReadCellProperties(word, 1, i, j);
        StandardOutput() << "  rc" << i << "-" << j << ":";
        for (const auto& [name, value] : cell) {
          std::string trimmed(TrimBlanks(value));
          if (name == "text" && Model(word)) {
            // As the grader reads it: the end-of-cell markers (BEL) go, then the blanks around.
            std::string utf8 = Model(word)->cellTextUtf8(1, i, j);
            // For example, "\aabc\a" becomes "abc". A text made only of BEL characters has no
            // first non-BEL position, so it becomes empty.
            size_t begin = utf8.find_first_not_of('\a'), end = utf8.find_last_not_of('\a');
            utf8 = begin == std::string::npos ? std::string() : utf8.substr(begin, end - begin + 1);
            StandardOutput() << " " << name << "=\"" << ShownUtf8(std::string(TrimBlanks(utf8))) << "\"";
          } else if (name == "text" || name == "name") {
            StandardOutput() << " " << name << "=\"" << Shown(trimmed) << "\"";
          } else {
            StandardOutput() << " " << name << "=" << trimmed;
          }
        }
        StandardOutput() << "\n";
      }
    }
  } catch (const AutomationError& e) {
    // The grader reads cells row by row, which Word refuses for some tables; say so.
    StandardOutput() << "  cells cannot be read row by row: " << e.what() << "\n";
  }
}

}  // namespace

// Only an AutomationError fails the command; any status the grader returns, including -2 for a
// missing document, is printed with exit 0.
int GradeWordCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 2)
    return ToolFail("usage: quizhost-grade grade word CANDIDATE CRITERIA [--webroot DIR] [--json]");
  const std::string& candidate = options.positional[0];
  const std::string& criteria = options.positional[1];
  GradeResult result;
  int status;
  try {
    status = GradeWordDocument(candidate, criteria, result, WebRootForCriteria(options, criteria));
  } catch (const AutomationError& e) {
    return ToolFail(std::string("the document cannot be graded: ") + e.what());
  }
  PrintGradeResult(options.json, status, result);
  return 0;
}

int InspectWordCommand(const Args& args) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options)) return 2;
  if (options.positional.size() != 1) return ToolFail("usage: quizhost-grade inspect FILE.docx|.doc");
  const std::string& file = options.positional[0];
  // A null automation means no converter is available to read this file.
  std::unique_ptr<WordAutomation> word = StartWordAutomation(file);
  if (!word) return ToolFail("no converter (LibreOffice) is installed to read " + file);
  try {
    // The document is opened and the whole story selected before paragraphs are counted; the
    // paragraphs are printed before the first table.
    word->openAsNewDocument(file);
    word->selectWholeStory();
    int count = word->paragraphCount();
    StandardOutput() << "paragraphs: " << count << "\n";
    for (int k = 1; k <= count; ++k) PrintParagraph(*word, k);
    PrintFirstTable(*word);
    word->quit();
  } catch (const AutomationError& e) {
    return ToolFail(std::string("the document cannot be read: ") + e.what());
  }
  return 0;
}
