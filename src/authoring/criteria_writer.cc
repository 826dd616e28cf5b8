/*
 * Writes a criteria file and its feedback file for a Word or Excel question by comparing an
 * original file with a model answer. The Propose functions read both files and fill one Proposal:
 * a Draft of criteria keys, a list of candidate checks, notes for the author, and context flags
 * that later pick feedback wordings. WriteCriteria then grades the model answer and the original
 * against trial drafts in a temporary folder and keeps the checks that the model passes and the
 * original fails. It spreads the full mark over those checks and grades both files once more with
 * the finished files.
 */
#include "authoring/criteria_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "common/automation_error.h"
#include "common/fixed_texts.h"
#include "common/text.h"
#include "authoring/criteria_check.h"
#include "docx/word_automation.h"
#include "graders/excel/excel_checks.h"
#include "graders/excel/grade_excel.h"
#include "graders/word/grade_word.h"
#include "graders/word/word_grading.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "xlsx/cell_reference.h"
#include "xlsx/workbook_model.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The criteria file being written: sections in order, keys in order, values in GBK.

class Draft {
 public:
  // Keys are matched exactly, case included, unlike the graders' reader. Setting an existing key
  // keeps its place in the section and only replaces the value.
  void set(const std::string& section, const std::string& key, const std::string& value) {
    auto& entries = sectionEntries(section);
    for (auto& e : entries)
      if (e.first == key) {
        e.second = value;
        return;
      }
    entries.emplace_back(key, value);
  }
  // Does nothing when the section or key is absent. The section itself stays, and render leaves it
  // out once it has no keys.
  void erase(const std::string& section, const std::string& key) {
    for (auto& [name, entries] : sections_)
      if (name == section)
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }),
                      entries.end());
  }
  // Places a section in the file's order before it has keys.
  void declare(const std::string& section) { sectionEntries(section); }
  // Removes the section's place in the order as well, so a later set appends the section at the
  // end.
  void eraseSection(const std::string& section) {
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(), [&](const auto& s) { return s.first == section; }),
                    sections_.end());
  }
  // An absent key and an empty value both give "", so callers test presence with empty().
  std::string get(const std::string& section, const std::string& key) const {
    for (const auto& [name, entries] : sections_)
      if (name == section)
        for (const auto& e : entries)
          if (e.first == key) return e.second;
    return "";
  }
  // Sections without keys are skipped, so a declared section appears only once something has been
  // set in it. Values are written exactly as stored, without quotes, each line ending in CRLF.
  std::string render(const std::string& header_gbk) const {
    std::string out = header_gbk;
    for (const auto& [name, entries] : sections_) {
      if (entries.empty()) continue;
      out += "\r\n[" + name + "]\r\n";
      for (const auto& [key, value] : entries) out += key + "=" + value + "\r\n";
    }
    return out;
  }

 private:
  // Each section name appears once in sections_. A new name is appended at the end, which fixes
  // the order in which render writes the sections.
  std::vector<std::pair<std::string, std::string>>& sectionEntries(const std::string& section) {
    for (auto& [name, entries] : sections_)
      if (name == section) return entries;
    sections_.push_back({section, {}});
    return sections_.back().second;
  }
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

// One check that can carry points: where its points go, the grader's default for them, and the
// criteria keys that belong to it alone (dropped when the check is not wanted).
struct Check {
  std::string section, key;
  // When nonzero, WriteCriteria writes the points key as "0" for a check that gets no points,
  // instead of leaving the key out.
  int fallback = 0;
  // Only a check with owned keys is removed from the draft when it is not wanted. A check without
  // owned keys stays and simply gets no points.
  std::vector<std::pair<std::string, std::string>> owned;
  std::string what;  // UTF-8, for notes
  // Set by the trial gradings: whether turning this check on alone raised the score of the model
  // answer, or of the original, by exactly 1.
  bool model_pass = false, original_pass = false;
};

struct Proposal {
  Draft draft;
  std::vector<Check> checks;
  std::vector<std::string> notes;
  // Subtracted from the full mark before the rest is spread over the graded checks. It is set to 1
  // when a chart is proposed.
  int fixed_points = 0;  // added by the grader on its own
  // Flags such as "bold-any", plus one "merge:" entry carrying the title's two cell names.
  // FeedbackText reads them.
  std::set<std::string> context;  // choices of feedback wording
};

// A value an author can write into a criteria key and the grader compares exactly.
bool Writable(const std::string& v, size_t limit) {
  // Rejects values that the graders' reader could not give back as written: surrounding blanks
  // would be trimmed off, and a control character such as CR or LF would split the line. ";" is
  // refused as well. limit is the longest value in bytes: 19 or 63 for Word, 127 for Excel.
  if (v.empty() || v.size() > limit) return false;
  return std::none_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == ';'; }) &&
         TrimBlanks(v).size() == v.size();
}

// ---------------------------------------------------------------------------------------------
// Word.

struct ParagraphCheck {
  // key is the criteria key under the paragraph's section, value is the model's reading, and
  // points is the key that receives the check's points.
  std::string key, value, points;
  std::vector<std::pair<std::string, std::string>> also;  // further keys the check needs
};

// The checks of the paragraph properties that differ; `mixed` counts the differing properties that
// the model answer mixes within the paragraph (Word reports them undefined, so they cannot be graded).
std::vector<ParagraphCheck> ParagraphDifferences(const ParagraphReading& o, const ParagraphReading& m, int* mixed) {
  std::vector<ParagraphCheck> out;
  const WordFont &of = o.font, &mf = m.font;
  const WordParagraphFormat &op = o.format, &mp = m.format;
  // A difference becomes a check only when the model's value is defined and fits in 19 writable
  // bytes; otherwise it is counted in mixed. Apart from the spacing pair below, each differing
  // property therefore ends up either as a check or as a count.
  auto text = [&](const char* key, const std::string& ov, const std::string& mv, bool defined = true) {
    if (ov == mv) return;
    if (defined && Writable(mv, 19)) out.push_back({key, mv, std::string("score_") + key, {}});
    else ++*mixed;
  };
  auto integer = [&](const char* key, int ov, int mv) {
    if (ov == mv) return;
    if (mv != kWordUndefined) out.push_back({key, std::to_string(mv), std::string("score_") + key, {}});
    else ++*mixed;
  };
  // Float readings count as undefined at or above the kWordUndefined sentinel, while integers and
  // colours are compared with it exactly.
  auto undefined = [](float v) { return v >= static_cast<float>(kWordUndefined); };
  text("size", FormatFloat(of.size), FormatFloat(mf.size), !undefined(mf.size));
  text("kerning", FormatFloat(of.kerning), FormatFloat(mf.kerning), !undefined(mf.kerning));
  text("spacing", FormatFloat(of.spacing), FormatFloat(mf.spacing), !undefined(mf.spacing));
  text("fontname", of.name, mf.name, !mf.name.empty());
  integer("emboss", of.emboss, mf.emboss);
  text("color", FormatColor(of.color), FormatColor(mf.color), mf.color != kWordUndefined);
  text("leftindent", FormatFloat(op.left_indent), FormatFloat(mp.left_indent), !undefined(mp.left_indent));
  text("rightindent", FormatFloat(op.right_indent), FormatFloat(mp.right_indent), !undefined(mp.right_indent));
  integer("alignment", op.alignment, mp.alignment);
  // Space after and space before form one check under spaceafter, which carries spacebefore as a
  // further key. If either model value is undefined, the pair is neither checked nor counted as
  // mixed.
  if ((op.space_after != mp.space_after || op.space_before != mp.space_before) && !undefined(mp.space_after) &&
      !undefined(mp.space_before))
    out.push_back({"spaceafter", FormatFloat(mp.space_after), "score_spaceafter", {{"spacebefore", FormatFloat(mp.space_before)}}});
  text("linespace", FormatFloat(op.line_spacing), FormatFloat(mp.line_spacing), !undefined(mp.line_spacing));
  text("firstlineindent", FormatFloat(op.first_line_indent), FormatFloat(mp.first_line_indent),
       !undefined(mp.first_line_indent));
  integer("scaling", of.scaling, mf.scaling);
  integer("underline", of.underline, mf.underline);
  integer("texture", of.shading_texture, mf.shading_texture);
  integer("texture_bgp", of.shading_background, mf.shading_background);
  integer("texture_fgp", of.shading_foreground, mf.shading_foreground);
  integer("bold", of.bold, mf.bold);
  integer("italic", of.italic, mf.italic);
  return out;
}

struct Paragraph {
  int index;
  std::string text;  // trimmed
};

std::vector<Paragraph> WalkedParagraphs(WordAutomation& word) {
  std::vector<Paragraph> out;
  int count = word.paragraphCount();
  // Paragraph 1 is never walked and blank paragraphs are skipped, so the kept indices can have
  // gaps. Every later match uses these trimmed texts.
  for (int k = 2; k <= count; ++k) {
    std::string text(TrimBlanks(word.paragraphText(k)));
    if (!text.empty()) out.push_back({k, text});
  }
  return out;
}

// The paragraph each entry matches in the grader's walk (0: none).
std::vector<int> SimulateWalk(const std::vector<Paragraph>& paragraphs, const std::vector<std::string>& entries,
                              bool has_table) {
  std::vector<int> matched(entries.size(), 0);
  // Each paragraph, in document order, goes to the first still unmatched entry that its text
  // starts with, so an earlier paragraph with the same beginning can take an entry. With a table,
  // the walk stops at the first paragraph that matched anything, and every other entry stays 0.
  for (const Paragraph& p : paragraphs) {
    bool hit = false;
    for (size_t e = 0; e < entries.size(); ++e) {
      if (matched[e] || !GbkStartsWith(p.text, entries[e])) continue;
      matched[e] = p.index;
      hit = true;
      break;
    }
    if (hit && has_table) break;
  }
  return matched;
}

void ProposeWordTable(WordAutomation& o, WordAutomation& m, Proposal& p) {
  // Only the first table of each document is read. Without a table in the model answer, nothing
  // about tables is proposed.
  if (m.tableCount() == 0) return;
  Draft& d = p.draft;
  int rows = m.tableRowCount(1), columns = m.tableColumnCount(1);
  WordBorder border = m.tableBorder(1, 1);
  bool original_table = o.tableCount() > 0;
  int o_rows = original_table ? o.tableRowCount(1) : 0, o_columns = original_table ? o.tableColumnCount(1) : 0;
  // Without an original table, the border reads as {-1, -1}, so any border of the model's table
  // counts as different and is proposed.
  WordBorder o_border = original_table ? o.tableBorder(1, 1) : WordBorder{-1, -1};
  // Row and column counts are always written: without them every grading reports them wrong.
  d.set("table", "row", std::to_string(rows));
  d.set("table", "column", std::to_string(columns));
  p.checks.push_back({"table", "score_row", 0, {}, "table rows"});
  p.checks.push_back({"table", "score_column", 0, {}, "table columns"});
  if (border.color_index != o_border.color_index) {
    d.set("table", "b_color", std::to_string(border.color_index));
    p.checks.push_back({"table", "score_color", 0, {{"table", "b_color"}}, "table border colour"});
  }
  if (border.line_width != o_border.line_width) {
    d.set("table", "b_width", std::to_string(border.line_width));
    p.checks.push_back({"table", "score_width", 0, {{"table", "b_width"}}, "table border width"});
  }
  // The row, column and border checks above stay even when the cells are not compared.
  if (original_table && (o_rows != rows || o_columns != columns)) {
    p.notes.push_back("the table changed its size: its cells are not compared");
    return;
  }
  std::string cells;
  int left_out = 0;
  try {
    for (int i = 1; i <= rows; ++i) {
      int count = m.rowCellCount(1, i);
      // A row whose cell count differs in the original is skipped entirely, because its cells
      // cannot be paired by position.
      if (original_table && o.rowCellCount(1, i) != count) continue;
      for (int j = 1; j <= count; ++j) {
        CellProperties mc = ReadCellProperties(m, 1, i, j);
        CellProperties oc = original_table ? ReadCellProperties(o, 1, i, j) : CellProperties{};
        std::string section = StrPrintf("rc%d-%d", i, j);
        std::vector<std::string> changed;
        for (const auto& [property, value] : mc) {
          std::string mv(TrimBlanks(value));
          std::string ov = original_table ? std::string(TrimBlanks(oc[property])) : std::string();
          // Without a table in the original only the texts are asked for.
          if (!original_table && property != "text") continue;
          // A value is left out when it matches the original, cannot be written back, or starts
          // with the digits of kWordUndefined.
          if (mv == ov || !Writable(mv, 19) || mv.find(std::to_string(kWordUndefined)) == 0) continue;
          changed.push_back(property);
        }
        if (changed.empty()) continue;
        std::string item = StrPrintf("%d-%d", i, j);
        // The test is the list's length after appending the item with a comma, counting the comma
        // even for the first item: for "1-1" and then "1-2" it computes 4 and then 7. A cell past
        // the limit is counted in left_out and gets no keys, while a later, shorter item may still
        // fit.
        if (cells.size() + item.size() + 1 > 199) {
          ++left_out;
          continue;
        }
        cells += (cells.empty() ? "" : ",") + item;
        for (const std::string& property : changed) {
          d.set(section, property, std::string(TrimBlanks(mc[property])));
          p.checks.push_back({section, "score_" + property, 0, {{section, property}}, "cell " + item + " " + property});
        }
      }
    }
  } catch (const AutomationError& e) {
    // Cells read before the error keep their keys and checks, and the cell list gathered so far is
    // still written below.
    p.notes.push_back(std::string("the table's cells cannot be read row by row (") + e.what() + "): they are not compared");
  }
  if (left_out) p.notes.push_back(StrPrintf("%d changed cells are left out: the cell list holds 199 bytes", left_out));
  if (!cells.empty()) d.set("cell", "check", cells);
}

void ProposeWord(WordAutomation& o, WordAutomation& m, Proposal& p) {
  // Declared first so that, once it has keys, the paragraph section is rendered before the table
  // and cell sections.
  p.draft.declare("paragraph");
  ProposeWordTable(o, m, p);
  bool has_table = m.tableCount() > 0;
  std::vector<Paragraph> mp = WalkedParagraphs(m), op = WalkedParagraphs(o);

  // Each model paragraph is compared with the original paragraph of the same text.
  struct Candidate {
    Paragraph paragraph;
    std::vector<ParagraphCheck> checks;
  };
  std::vector<Candidate> candidates;
  std::vector<bool> used(op.size(), false);
  int unmatched = 0, mixed = 0;
  // Model paragraphs are paired by exact trimmed text with the first unused original paragraph, so
  // two equal paragraphs pair up in order.
  for (const Paragraph& para : mp) {
    size_t found = op.size();
    for (size_t i = 0; i < op.size() && found == op.size(); ++i)
      if (!used[i] && op[i].text == para.text) found = i;
    if (found == op.size()) {
      ++unmatched;
      continue;
    }
    used[found] = true;
    // Paragraphs of table cells end in the cell mark and are graded by the table phase.
    if (!Writable(std::string(GbkTruncate(para.text, 63)), 63)) continue;
    std::vector<ParagraphCheck> checks =
        ParagraphDifferences(ReadParagraph(o, op[found].index), ReadParagraph(m, para.index), &mixed);
    if (!checks.empty()) candidates.push_back({para, checks});
  }
  if (unmatched) p.notes.push_back(StrPrintf("%d paragraphs of the model answer have no paragraph of the same text in the original: their format is not compared", unmatched));
  if (mixed) p.notes.push_back(StrPrintf("%d changed paragraph properties vary within their paragraph (the paragraph mark included) and cannot be graded", mixed));
  // With a table, the walk stops after its first match, so only one candidate can ever be graded.
  if (has_table && candidates.size() > 1) {
    p.notes.push_back("the document has a table, and the grader grades only the first matching paragraph then: later paragraphs are left out");
    candidates.resize(1);
  }
  // Entries are the paragraphs' beginnings; one that would match an earlier paragraph is dropped.
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<std::string> entries;
    for (const Candidate& c : candidates) entries.emplace_back(GbkTruncate(c.paragraph.text, 63));
    // Each round simulates the walk over the model's paragraphs with the current entries, drops
    // the first candidate taken by some other paragraph, and starts again, because removing one
    // entry can change what later entries match. For example, an unchanged paragraph "Total sales"
    // placed before a candidate "Total" takes the entry "Total", so that candidate is dropped.
    std::vector<int> matched = SimulateWalk(mp, entries, has_table);
    for (size_t e = 0; e < candidates.size(); ++e)
      if (matched[e] != candidates[e].paragraph.index) {
        p.notes.push_back("paragraph \"" + GbkToUtf8(entries[e]) + "\" cannot be told apart from an earlier one: left out");
        candidates.erase(candidates.begin() + e);
        changed = true;
        break;
      }
  }
  int counter = static_cast<int>(mp.size()), o_counter = static_cast<int>(op.size());
  // A paragraph count check is proposed only without a table, and only when the model answer has a
  // different number of walked paragraphs from the original.
  bool count_check = !has_table && counter != o_counter;
  if (candidates.empty() && !count_check) return;
  Draft& d = p.draft;
  // title is 1 only when the first candidate is the first walked paragraph of the model answer.
  d.set("paragraph", "title", !candidates.empty() && candidates[0].paragraph.index == mp[0].index ? "1" : "0");
  // With the count check, num holds the model's walked paragraph count rather than the number of p
  // sections.
  d.set("paragraph", "num", std::to_string(count_check ? counter : static_cast<int>(candidates.size())));
  for (size_t e = 0; e < candidates.size(); ++e) {
    std::string section = StrPrintf("p%zu", e + 1);
    // Each candidate gets an entry p<n> under paragraph, holding its first 63 bytes, and a section
    // of the same name holding its property keys.
    d.set("paragraph", section, std::string(GbkTruncate(candidates[e].paragraph.text, 63)));
    for (const ParagraphCheck& c : candidates[e].checks) {
      d.set(section, c.key, c.value);
      // The check owns its property key and all its further keys, so dropping the check removes
      // all of them together.
      Check check{section, c.points, 0, {{section, c.key}}, section + " " + c.key};
      for (const auto& [key, value] : c.also) {
        d.set(section, key, value);
        check.owned.push_back({section, key});
      }
      // These flags make FeedbackText choose the kAuthorBoldWrong, kAuthorItalicWrong or
      // kAuthorUnderlineWrong texts instead of the plain ones.
      if (c.key == "bold" && c.value != "-1") p.context.insert("bold-any");
      if (c.key == "italic" && c.value != "-1") p.context.insert("italic-any");
      if (c.key == "underline" && c.value != "1") p.context.insert("underline-any");
      p.checks.push_back(check);
    }
  }
  if (count_check) p.checks.push_back({"paragraph", "score_num", 0, {}, "paragraph count"});
}

// ---------------------------------------------------------------------------------------------
// Excel.

struct Look {
  std::string text, font, color;
  int align = 0, v_align = 0, size = 0, bold = 0, italic = 0, underline = 0;
};

// Readings the sheet cannot give fall back to empty text, an empty font and 0. The text is
// trimmed, so cells that differ only in blanks look alike.
Look LookAt(const ExcelWorksheet& s, int row, int col) {
  CellArea cell = s.cell(row, col);
  ExcelFont f = s.font(cell);
  Look l;
  l.text = std::string(TrimBlanks(s.text(cell).value_or("")));
  l.font = f.name.value_or("");
  l.color = ColorText(f.color);
  l.align = s.horizontalAlignment(cell).value_or(0);
  l.v_align = s.verticalAlignment(cell).value_or(0);
  l.size = TruncatedSize(f.size);
  l.bold = Bool16(f.bold);
  l.italic = Bool16(f.italic);
  l.underline = f.underline.value_or(0);
  return l;
}

std::string CellName(int row, int col) { return ColumnLetters(col) + std::to_string(row); }

// The merged count of the title check (from col up to merge_num - 1, then the cell once more) and
// of the inserted-row check (the cell, then col + 1 up to merge_num).
int MergedCount(const ExcelWorksheet& s, int row, int col, int merge_num, bool title) {
  int count = IsMerged(s, row, col) ? 1 : 0;
  // For a title at column 1 merged through column 4 with merge_num 4, the count is 1 for the cell
  // plus columns 1 to 3, giving 4. For an inserted row at column 1, it is 1 plus columns 2 to 4,
  // also giving 4.
  int from = title ? col : col + 1, to = title ? merge_num - 1 : merge_num;
  for (int c = from; c <= to; ++c) count += IsMerged(s, row, c) ? 1 : 0;
  return count;
}

// The merge_num that the model's merged cell passes and the original's fails, 0 when none does.
int MergeNumber(const ExcelWorksheet& m, const ExcelWorksheet& o, int row, int col, bool title) {
  if (!IsMerged(m, row, col)) return 0;
  int last = col;
  while (last < 16384 && IsMerged(m, row, last + 1)) ++last;
  // The last merged column reads best; the grader's counting may need another number.
  auto fits = [&](int n) { return MergedCount(m, row, col, n, title) == n && MergedCount(o, row, col, n, title) != n; };
  if (fits(last)) return last;
  // When last does not fit, every number from last + 2 down to 1 is tried, and the largest one
  // that fits wins. For a title at column 2 merged through column 5, last = 5 counts only 4; 7 and
  // 6 count 5 and 4 counts 3, down to 1, which counts 1 and fits when the original cell is not
  // merged.
  for (int n = last + 2; n >= 1; --n)
    if (fits(n)) return n;
  return 0;
}

// Format keys of the title row and the inserted row that differ between original and model.
void ProposeCellFormat(const char* group, const Look& o, const Look& m, Proposal& p, bool title) {
  Draft& d = p.draft;
  std::string g = group;
  // Each key is set in the group's section and checked through score/<group>_<key>, and the check
  // owns only that key.
  auto add = [&](const char* key, const std::string& value) {
    d.set(group, key, value);
    p.checks.push_back({"score", g + "_" + key, 0, {{group, key}}, g + " " + key});
  };
  if (o.align != m.align) {
    add("align", std::to_string(m.align));
    // A context flag is raised when the model value differs from the single value its test names,
    // and FeedbackText reads the flag to choose a wording.
    if (m.align != -4108) p.context.insert("align-any");
  }
  // The vertical alignment and the underline are compared only for the title.
  if (title && o.v_align != m.v_align) add("v_align", std::to_string(m.v_align));
  if (o.font != m.font && Writable(m.font, 127)) add("font", m.font);
  if (o.color != m.color) add("color", m.color);
  if (o.size != m.size) add("size", std::to_string(m.size));
  if (o.bold != m.bold) {
    add("bold", std::to_string(m.bold));
    if (m.bold != -1) p.context.insert("bold-any");
  }
  if (o.italic != m.italic) {
    add("italic", std::to_string(m.italic));
    if (m.italic != -1) p.context.insert("italic-any");
  }
  if (title && o.underline != m.underline) {
    add("underline", std::to_string(m.underline));
    if (m.underline != 2) p.context.insert("underline-any");
  }
  // Set on every call, even without any difference. Only ProposeExcel calls this function, and it
  // always does so for the title, so every Excel proposal carries the flag and no Word proposal
  // does.
  p.context.insert("font-color");
}

std::vector<std::string> RowTexts(const ExcelWorksheet& s, int row, int first_col, int last_col) {
  std::vector<std::string> out;
  for (int c = first_col; c <= last_col; ++c) out.push_back(LookAt(s, row, c).text);
  return out;
}

void ProposeExcel(const ExcelWorkbook& ob, const ExcelWorkbook& mb, Proposal& p) {
  const ExcelWorksheet &o = ob.activeSheet(), &m = mb.activeSheet();
  Draft& d = p.draft;
  CellArea um = m.usedRange(), uo = o.usedRange();
  // Columns beyond 26 are never compared.
  int first_col = um.first_col, last_col = std::min(um.last_col, 26);
  // The title cell is the first row and column of the model's used range, and the original is read
  // at the same position.
  int tr = um.first_row, tc = um.first_col;

  // Title row: the first cell of the used range, when it was merged or formatted.
  for (const char* section : {"items", "title", "insert", "content", "delete", "border", "chart"}) d.declare(section);
  Look ot = LookAt(o, tr, tc), mt = LookAt(m, tr, tc);
  int title_merge = MergeNumber(m, o, tr, tc, true);
  size_t before = p.checks.size();
  d.set("title", "row_num", std::to_string(tr));
  d.set("title", "col_num", std::to_string(tc));
  // The title text is written when it is writable but is not a check of its own; the title_content
  // check below carries its points.
  if (Writable(mt.text, 127)) d.set("title", "content", mt.text);
  ProposeCellFormat("title", ot, mt, p, true);
  // A title is proposed when the cell is merged in a way the original is not, or when
  // ProposeCellFormat added at least one format check.
  bool title = title_merge > 0 || p.checks.size() > before;
  if (!title) d.eraseSection("title");
  if (title) {
    d.set("items", "title", "1");
    // title_content owns no keys, so it is never removed from the draft, only left without points.
    p.checks.push_back({"score", "title_content", 0, {}, "title content"});
    if (title_merge > 0) {
      d.set("title", "merge", "-1");
      d.set("title", "merge_num", std::to_string(title_merge));
      p.checks.push_back({"score", "title_merge", 0, {{"title", "merge"}, {"title", "merge_num"}}, "title merge"});
      p.context.insert("merge:" + CellName(tr, tc) + ":" + CellName(tr, title_merge));
    }
  }

  // An inserted row: the model has one row more, and the rows below it moved down by one.
  int block_first = title ? tr + 1 : tr;
  if (um.rowCount() == uo.rowCount() + 1) {
    for (int r = block_first; r <= um.last_row; ++r) {
      // The first row whose texts differ is taken as the inserted one, but only if every original
      // row from there on reappears one row lower in the model. Otherwise no inserted row is
      // proposed.
      if (RowTexts(m, r, first_col, last_col) == RowTexts(o, r, first_col, last_col)) continue;
      bool shifted = true;
      for (int below = r; below <= uo.last_row && shifted; ++below)
        shifted = RowTexts(m, below + 1, first_col, last_col) == RowTexts(o, below, first_col, last_col);
      if (!shifted) break;
      int c = first_col;
      while (c < last_col && LookAt(m, r, c).text.empty()) ++c;
      Look mi = LookAt(m, r, c), oi = LookAt(o, r, c);
      if (!Writable(mi.text, 127) || mi.text == oi.text) break;
      d.set("items", "insert", "1");
      d.set("insert", "row_num", std::to_string(r));
      d.set("insert", "col_num", std::to_string(c));
      d.set("insert", "content", mi.text);
      p.checks.push_back({"score", "insert_content", 0, {}, "inserted row content"});
      int merge = MergeNumber(m, o, r, c, false);
      if (merge > 0) {
        d.set("insert", "merge", "-1");
        d.set("insert", "merge_num", std::to_string(merge));
        p.checks.push_back({"score", "insert_merge", 0, {{"insert", "merge"}, {"insert", "merge_num"}}, "inserted row merge"});
      }
      ProposeCellFormat("insert", oi, mi, p, false);
      // The insert check, with fallback 1, is always added along with an inserted row, and the
      // loop ends after the first inserted row.
      p.checks.push_back({"score", "insert", 1, {}, "inserted row"});
      break;
    }
  }

  // Table content: texts, common format, column widths, row shading and a deleted row.
  const char* c = "content";
  bool content = false;
  // The content block starts below the title when there is one, and runs to the last used row of
  // the model.
  int rows_first = block_first, rows_last = um.last_row;
  if (rows_last >= rows_first && first_col <= last_col) {
    d.set(c, "start", std::to_string(rows_first));
    d.set(c, "end", std::to_string(rows_last));
    d.set(c, "col_start", std::to_string(first_col));
    d.set(c, "col_end", std::to_string(last_col));
    bool texts_changed = false;
    std::map<std::string, std::map<std::string, int>> values;  // attribute -> value -> cells
    std::set<std::string> format_changed;
    for (int r = rows_first; r <= rows_last; ++r)
      for (int col = first_col; col <= last_col; ++col) {
        Look ml = LookAt(m, r, col), ol = LookAt(o, r, col);
        if (ml.text != ol.text) texts_changed = true;
        // Empty model cells are neither written nor counted towards the common format.
        if (!ml.text.empty()) {
          if (!Writable(ml.text, 127)) {
            p.notes.push_back("cell " + CellName(r, col) + " holds a text that cannot be written into a criteria file: the table content is left out");
            d.erase(c, "start");
            // Returning here also skips the border and chart proposals.
            return;
          }
          d.set(c, CellName(r, col), ml.text);
          const std::pair<const char*, std::pair<std::string, std::string>> attrs[] = {
              {"color", {ml.color, ol.color}}, {"bold", {std::to_string(ml.bold), std::to_string(ol.bold)}},
              {"font", {ml.font, ol.font}},    {"size", {std::to_string(ml.size), std::to_string(ol.size)}},
              {"align", {std::to_string(ml.align), std::to_string(ol.align)}},
              {"italic", {std::to_string(ml.italic), std::to_string(ol.italic)}}};
          for (const auto& [name, v] : attrs) {
            // values counts, for each attribute, how many non-empty cells hold each model value,
            // so a single value means every such cell shares it.
            values[name][v.first]++;
            if (v.first != v.second) format_changed.insert(name);
          }
        }
      }
    p.checks.push_back({"score", "content_content", 0, {}, "table content"});
    content = texts_changed;
    // A changed attribute that all non-empty cells share becomes the common format.
    for (const std::string& name : format_changed) {
      // If every non-empty cell shares one changed size, that size is written as content/size. Two
      // different sizes give a note instead.
      if (values[name].size() != 1) {
        p.notes.push_back("the table's " + name + " differs from cell to cell: it is not graded");
        continue;
      }
      d.set(c, name, values[name].begin()->first);
      content = true;
    }
    // content_format owns all six format keys, so when it earns nothing it is dropped together
    // with all of them.
    if (!d.get(c, "color").empty() || !d.get(c, "font").empty() || !d.get(c, "size").empty() ||
        !d.get(c, "bold").empty() || !d.get(c, "align").empty() || !d.get(c, "italic").empty())
      p.checks.push_back({"score", "content_format", 0, {{c, "color"}, {c, "bold"}, {c, "font"}, {c, "size"}, {c, "align"}, {c, "italic"}}, "table format"});
    // Column widths.
    bool widths = false;
    for (int col = first_col; col <= last_col; ++col) {
      // Widths are compared at the first content row as "%f" text, so any difference within the
      // six printed decimals counts.
      std::string mw = StrPrintf("%f", m.width(m.cell(rows_first, col))), ow = StrPrintf("%f", o.width(o.cell(rows_first, col)));
      if (mw != ow) {
        d.set(c, ColumnLetters(col) + "_width", mw);
        widths = true;
      }
    }
    if (widths) {
      content = true;
      p.context.insert("column-width");
    }
    // content_width is added even when no width changed. It owns no keys, so it is never dropped;
    // it just gets no points.
    p.checks.push_back({"score", "content_width", 0, {}, "column widths"});
    // Row shading, as the grader reads it over the row from column A.
    std::string shaded;
    for (int r = rows_first; r <= rows_last; ++r) {
      // The shading range starts at column A, whatever the first used column is.
      CellArea row = m.range("A" + std::to_string(r), ColumnLetters(last_col) + std::to_string(r));
      CellArea orow = o.range("A" + std::to_string(r), ColumnLetters(last_col) + std::to_string(r));
      ExcelInterior mi = m.interior(row), oi = o.interior(orow);
      int mci = mi.color_index.value_or(0), mpat = mi.pattern.value_or(0);
      if (mci == oi.color_index.value_or(0) && mpat == oi.pattern.value_or(0)) continue;
      std::string item = std::to_string(r);
      // The list stops at the first row that would push it past 127 bytes, with the comma counted
      // as in the Word cell list.
      if (shaded.size() + item.size() + 1 > 127) break;
      shaded += (shaded.empty() ? "" : ",") + item;
      d.set(c, "row_" + item + "_colorindex", std::to_string(mci));
      d.set(c, "row_" + item + "_pattern", std::to_string(mpat));
    }
    if (!shaded.empty()) {
      d.set(c, "exception_row", shaded);
      p.checks.push_back({"score", "content_exception_row", 0, {}, "row shading"});
      content = true;
    }
    // A deleted row: the original has one row more, and one of its texts is gone from its column.
    if (uo.rowCount() == um.rowCount() + 1) {
      for (int r = rows_first; r <= uo.last_row && d.get("delete", "row").empty(); ++r)
        for (int col = first_col; col <= last_col; ++col) {
          std::string t = LookAt(o, r, col).text;
          if (t.empty() || !Writable(t, 127)) continue;
          bool gone = true;
          for (int mr = rows_first; mr <= rows_last && gone; ++mr) gone = LookAt(m, mr, col).text != t;
          if (!gone) continue;
          // delete/row holds the column number col and delete/content holds the vanished text. The
          // first such text found ends the search.
          d.set("delete", "row", std::to_string(col));
          d.set("delete", "content", t);
          p.checks.push_back({"score", "content_delete", 0, {{"delete", "row"}, {"delete", "content"}}, "deleted row"});
          content = true;
          break;
        }
    }
    if (content) {
      d.set("items", "content", "1");
    } else {
      // Nothing of the table changed: the group stays out.
      p.checks.erase(std::remove_if(p.checks.begin(), p.checks.end(), [](const Check& k) { return k.key.rfind("content_", 0) == 0; }),
                     p.checks.end());
      d.eraseSection(c);
      d.eraseSection("delete");
    }
  }

  // The bottom and right edges of the used range.
  std::string start = CellName(um.first_row, um.first_col), end = CellName(um.last_row, um.last_col);
  // Both ranges use the model's used-range addresses, so the original is read at the same cells.
  CellArea mr = m.range(start, end), orr = o.range(start, end);
  ExcelBorder mb9 = m.border(mr, kEdgeBottom), mb10 = m.border(mr, kEdgeRight);
  ExcelBorder ob9 = o.border(orr, kEdgeBottom), ob10 = o.border(orr, kEdgeRight);
  bool border = false;
  auto same = [](auto a, auto b) { return a.has_value() && b.has_value() && *a == *b; };
  // A line style, weight or colour is proposed only when the model's bottom and right edges agree
  // and either edge differs from the original.
  if (same(mb9.line_style, mb10.line_style) && (mb9.line_style != ob9.line_style || mb10.line_style != ob10.line_style) && *mb9.line_style != -4142) {
    d.set("border", "line_style", std::to_string(*mb9.line_style));
    border = true;
  }
  if (same(mb9.weight, mb10.weight) && (mb9.weight != ob9.weight || mb10.weight != ob10.weight)) {
    d.set("border", "width", std::to_string(*mb9.weight));
    border = true;
    p.context.insert("border-weight");
  }
  if (ColorText(mb9.color) == ColorText(mb10.color) && (ColorText(mb9.color) != ColorText(ob9.color) || ColorText(mb10.color) != ColorText(ob10.color))) {
    d.set("border", "color", ColorText(mb9.color));
    border = true;
    p.context.insert("border-color");
  }
  if (border) {
    d.set("items", "border", "1");
    d.set("border", "start", start);
    d.set("border", "end", end);
    // The border check has fallback 1, so when it gets no points its key is written as 0.
    p.checks.push_back({"score", "border", 1, {}, "range border"});
  }

  // The chart.
  const ExcelChart* mc = mb.activeChart();
  const ExcelChart* oc = ob.activeChart();
  // An empty series name counts as writable. Any other unwritable name leaves the whole chart out.
  bool names_writable = mc != nullptr;
  for (int i = 1; mc && i <= mc->seriesCount(); ++i)
    names_writable = names_writable && (mc->series(i).name.empty() || Writable(mc->series(i).name, 127));
  if (mc && !names_writable) p.notes.push_back("a series name of the chart cannot be written into a criteria file: the chart is left out");
  if (mc && names_writable) {
    d.set("items", "chart", "1");
    d.set("chart", "type", std::to_string(mc->type()));
    int n = mc->seriesCount();
    d.set("chart", "series_num", std::to_string(n));
    bool labels = false;
    for (int i = 1; i <= n; ++i) {
      ExcelSeries s = mc->series(i);
      // data_label is 1 when any series shows data labels.
      labels = labels || s.has_data_labels;
      d.set("chart", "series_" + std::to_string(i), s.name);
    }
    d.set("chart", "data_label", labels ? "1" : "0");
    d.set("chart", "has_legend", mc->hasLegend() ? "1" : "0");
    d.set("chart", "data_table", mc->hasDataTable() ? "1" : "0");
    if (mc->hasTitle() && Writable(mc->titleCaption(), 127)) {
      d.set("chart", "title", mc->titleCaption());
      p.context.insert("chart-title");
    }
    p.fixed_points = 1;  // the series names
    // All five chart checks have fallback 1 and own no keys. chart_title is added even when no
    // title was written.
    for (const char* k : {"chart_data_label", "chart_content", "chart_has_legend", "chart_data_table", "chart_title"})
      p.checks.push_back({"score", k, 1, {}, k});
    if (oc) p.notes.push_back("the original has a chart already: a candidate who leaves it unchanged keeps the point for its series names");
  }
}

// ---------------------------------------------------------------------------------------------
// Feedback texts in the wording of the shipped demo exam.

std::string FeedbackText(const std::string& key, const std::set<std::string>& context) {
  auto has = [&](const char* c) { return context.count(c) > 0; };
  // The merge text is followed by the two cell names of the first "merge:" flag in the set's
  // order. Without such a flag, the text stands alone.
  if (key == "cell_merge") {
    std::string text = FixedText(TextId::kAuthorMerge);
    for (const std::string& c : context)
      if (c.rfind("merge:", 0) == 0) {
        text += " " + c.substr(6);
        break;
      }
    return text;
  }
  static const std::map<std::string, TextId> kPlain = {
      {"size", TextId::kAuthorSize},          {"font", TextId::kAuthorFont},        {"name", TextId::kAuthorFont},
      {"v_align", TextId::kAuthorVAlign},     {"kerning", TextId::kAuthorKerning},  {"spacing", TextId::kAuthorSpacing},
      {"emboss", TextId::kAuthorEmboss},      {"leftindent", TextId::kAuthorLeftIndent},
      {"rightindent", TextId::kAuthorRightIndent}, {"space", TextId::kAuthorSpace}, {"indent", TextId::kAuthorIndent},
      {"scaling", TextId::kAuthorScaling},    {"texture", TextId::kAuthorTexture}, {"texture_bgp", TextId::kAuthorTextureColor},
      {"texture_fgp", TextId::kAuthorTexturePattern}, {"picture", TextId::kAuthorPicture},
      {"content", TextId::kAuthorContent},    {"text", TextId::kAuthorContent},     {"height", TextId::kAuthorHeight},
      {"line_style", TextId::kAuthorLineStyle}, {"chart", TextId::kAuthorChart},    {"type", TextId::kAuthorChartType},
      {"data_label", TextId::kAuthorDataLabel}, {"legend", TextId::kAuthorLegend}, {"data_table", TextId::kAuthorDataTable},
      {"alignment", TextId::kAuthorAlign},    {"exist", TextId::kAuthorExist}};
  if (auto it = kPlain.find(key); it != kPlain.end()) return FixedText(it->second);
  // The keys from here on choose between two wordings according to the context flags the proposals
  // raised.
  if (key == "color") return FixedText(has("border-color") && !has("font-color") ? TextId::kAuthorColor : TextId::kAuthorFontColor);
  if (key == "bold") return FixedText(has("bold-any") ? TextId::kAuthorBoldWrong : TextId::kAuthorBold);
  if (key == "italic") return FixedText(has("italic-any") ? TextId::kAuthorItalicWrong : TextId::kAuthorItalic);
  if (key == "underline") return FixedText(has("underline-any") ? TextId::kAuthorUnderlineWrong : TextId::kAuthorUnderline);
  if (key == "align") return FixedText(has("align-any") || !has("font-color") ? TextId::kAuthorAlign : TextId::kAuthorCentre);
  if (key == "width") return FixedText(has("border-weight") && !has("column-width") ? TextId::kAuthorLineWeight : TextId::kAuthorWidth);
  if (key == "title") return FixedText(has("chart-title") ? TextId::kAuthorTitle : TextId::kAuthorContent);
  // Any key without its own wording gets the general text.
  return FixedText(TextId::kAuthorWrong);
}

// ---------------------------------------------------------------------------------------------
// Grading the two files against a draft.

class Scratch {
 public:
  // When the Scratch goes, the folder is removed with everything in it, errors ignored. It serves
  // as the web root for every grading in WriteCriteria.
  Scratch() {
    path_ = MakeTemporaryFolder("quizhost-criteria-");
    if (path_.empty()) throw AutomationError("cannot create a temporary folder");
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A nonzero grader status becomes an AutomationError naming the file, so a failed grading is never
// weighed as a score.
int Grade(CriteriaKind kind, const std::string& file, const std::string& criteria, const std::string& web_root, int* full) {
  GradeResult result;
  int status = kind == CriteriaKind::kWord ? GradeWordDocument(file, criteria, result, web_root)
                                           : GradeExcelTask(file, criteria, result, web_root);
  if (status != 0) throw AutomationError(StrPrintf("grading %s ended with status %d", file.c_str(), status));
  if (full) *full = result.full_mark;
  return result.score;
}

void Save(const std::string& path, const std::string& bytes) {
  // The file is truncated and rewritten in binary, so the CRLF line ends from render reach the
  // grader unchanged.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw AutomationError("cannot write " + path);
}

}  // namespace

bool WriteCriteria(CriteriaKind kind, const std::string& original, const std::string& model, int full_mark,
                   const std::string& feedback_name, const std::string& header, WrittenCriteria* out,
                   std::string* error) {
  Proposal p;
  // These are set first, so score and msg are the first sections in the rendered file.
  p.draft.set("score", "all_score", std::to_string(full_mark));
  p.draft.set("msg", "path", feedback_name);
  if (kind == CriteriaKind::kWord) {
    // A missing converter throws instead of returning false. error is set only for the refusals
    // below.
    std::unique_ptr<WordAutomation> o = StartWordAutomation(original), m = StartWordAutomation(model);
    if (!o || !m) throw AutomationError("no converter (LibreOffice) is installed to read the documents");
    o->openAsNewDocument(original);
    o->selectWholeStory();
    m->openAsNewDocument(model);
    m->selectWholeStory();
    ProposeWord(*o, *m, p);
  } else if (kind == CriteriaKind::kExcel) {
    DocumentSource original_source = SniffDocumentSource(original), model_source = SniffDocumentSource(model);
    if (!CanOpenWorkbook(original_source) || !CanOpenWorkbook(model_source))
      throw AutomationError("no converter (LibreOffice) is installed to read the workbooks");
    std::unique_ptr<ExcelWorkbook> o = OpenExcelWorkbook(original, original_source);
    std::unique_ptr<ExcelWorkbook> m = OpenExcelWorkbook(model, model_source);
    ProposeExcel(*o, *m, p);
  } else {
    *error = "criteria are written for word and excel questions";
    return false;
  }

  // Every check is graded alone on both files: it carries points only when the model answer passes
  // it and the original does not.
  Scratch scratch;
  std::string path = scratch.path() + "/criteria.ini";
  auto trial = [&](const Check* only) {
    // Each trial sets every check's points key, 1 for the check under test and 0 for all others,
    // so a nullptr trial measures what the grader gives when no check counts.
    for (const Check& c : p.checks) p.draft.set(c.section, c.key, &c == only ? "1" : "0");
    Save(path, p.draft.render(""));
    return std::pair{Grade(kind, model, path, scratch.path() + "/", nullptr), Grade(kind, original, path, scratch.path() + "/", nullptr)};
  };
  // Dropping a check's keys changes the criteria the other checks are graded under, so the
  // measuring repeats, at most three times, until a round drops nothing.
  for (int round = 0; round < 3; ++round) {
    auto base = trial(nullptr);
    bool dropped = false;
    for (Check& c : p.checks) {
      auto [m, o] = trial(&c);
      // A check passes when it alone adds exactly one point over the baseline. With a base of (1,
      // 0) and a trial of (2, 0), it passes on the model and fails on the original.
      c.model_pass = m - base.first == 1;
      c.original_pass = o - base.second == 1;
    }
    // A check the model answer fails, or that the original passes too, is not wanted.
    std::vector<Check> kept;
    for (Check& c : p.checks) {
      bool wanted = c.model_pass && !c.original_pass;
      // Only checks with owned keys are dropped here. Others stay in the list even when unwanted
      // and are sorted out below.
      if (!wanted && !c.owned.empty()) {
        for (const auto& [s, k] : c.owned) p.draft.erase(s, k);
        p.draft.erase(c.section, c.key);
        // These notes go into out before the proposal's own notes, which are appended at the end.
        if (!c.model_pass) out->notes.push_back("check " + c.what + " fails on the model answer itself: left out");
        dropped = true;
        continue;
      }
      kept.push_back(c);
    }
    p.checks = kept;
    if (!dropped) break;
  }

  std::vector<Check*> graded;
  for (Check& c : p.checks)
    if (c.model_pass && !c.original_pass) graded.push_back(&c);
  // The chart's fixed point comes off the full mark first, and the rest is spread over the graded
  // checks.
  int spread = full_mark - p.fixed_points;
  if (graded.empty()) {
    *error = "the model answer differs from the original in nothing that the grader checks";
    return false;
  }
  if (spread < static_cast<int>(graded.size())) {
    *error = StrPrintf("a full mark of %d cannot give each of the %zu checks a point", full_mark, graded.size());
    return false;
  }
  for (Check& c : p.checks) {
    // Every points key is reset first. Checks with a nonzero fallback get an explicit 0 so that
    // the grader's default gives them nothing, and the keys of all other checks are erased.
    if (c.fallback != 0) p.draft.set(c.section, c.key, "0");
    else p.draft.erase(c.section, c.key);
  }
  for (size_t i = 0; i < graded.size(); ++i) {
    // The first spread % n checks get one point more. With spread 9 over 4 checks, they get 3, 2,
    // 2 and 2, and with the fixed point the full mark of 10 is reached.
    int points = spread / static_cast<int>(graded.size()) + (static_cast<int>(i) < spread % static_cast<int>(graded.size()) ? 1 : 0);
    p.draft.set(graded[i]->section, graded[i]->key, std::to_string(points));
  }

  // The header, converted to GBK, comes before the first section.
  out->criteria = p.draft.render(Utf8ToGbk(header));
  std::string feedback = "[msg]\r\n";
  // The feedback file holds one entry for each feedback key the finished criteria use, worded
  // according to the proposal's context.
  for (const std::string& key : FeedbackKeysUsed(out->criteria, kind)) feedback += key + "=" + FeedbackText(key, p.context) + "\r\n";
  out->feedback = feedback;
  out->full_mark = full_mark;
  out->checks = static_cast<int>(graded.size());
  for (const std::string& n : p.notes) out->notes.push_back(n);

  // The result as the grader sees it.
  std::filesystem::create_directories(scratch.path() + "/score/info");
  Save(path, out->criteria);
  Save(scratch.path() + "/score/info/" + feedback_name, out->feedback);
  // These scores show the author what the model answer and the original get from the written
  // files.
  out->model_score = Grade(kind, model, path, scratch.path() + "/", nullptr);
  out->original_score = Grade(kind, original, path, scratch.path() + "/", nullptr);
  return true;
}
