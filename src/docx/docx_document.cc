#include "docx/docx_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <pugixml.hpp>

#include "common/automation_error.h"
#include "common/markup_budget.h"
#include "docx/docx_limits.h"
#include "docx/docx_theme.h"
#include "ooxml/package.h"

namespace {

// Markup nested deeper than this (containers inside containers, tables inside tables) is refused
// rather than walked, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxFieldNesting = 64;

// Compared in place: each node of the main story is tested against a dozen names, which mostly
// differ at the third byte, and a library call for each would cost more than the comparison. The
// walks below take a node's name once and test it against each candidate.
inline bool Is(const char* s, const char* name) {
  while (*name != '\0' && *s == *name) {
    ++s;
    ++name;
  }
  return *s == *name;
}
inline bool Is(pugi::xml_node n, const char* name) { return Is(n.name(), name); }

pugi::xml_node FindDescendant(pugi::xml_node root, const char* name) {
  // Iterative, so depth does not matter; bounded by the size of the subtree.
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    if (Is(n, name)) return n;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return pugi::xml_node();
}

struct RunHash {
  std::size_t operator()(const ResolvedRun& r) const {
    std::size_t h = std::hash<float>()(r.size);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    for (const std::string* s : {&r.ascii, &r.h_ansi, &r.east_asia, &r.complex, &r.hint}) mix(std::hash<std::string>()(*s));
    mix(static_cast<std::size_t>(r.bold) | r.italic << 1 | r.emboss << 2 | r.vanish << 3);
    mix(static_cast<std::size_t>(r.color));
    mix(std::hash<float>()(r.kerning) ^ std::hash<float>()(r.spacing) << 1);
    mix(static_cast<std::size_t>(r.scaling) << 8 ^ static_cast<std::size_t>(r.underline));
    mix(static_cast<std::size_t>(r.shading.texture) << 16 ^ static_cast<std::size_t>(r.shading.background) << 8 ^
        static_cast<std::size_t>(r.shading.foreground));
    return h;
  }
};

class Builder {
 public:
  Builder(const DocxStyles& styles, const DocxTheme& theme, float line_pitch, DocxDocument& doc)
      : styles_(styles), theme_(theme), line_pitch_(line_pitch), doc_(doc) {}

  void blocks(pugi::xml_node parent, const DocxStyleChain* table_style, int depth, int table_level) {
    if (depth > kMaxDepth) throw AutomationError("the document is nested too deeply");
    for (pugi::xml_node n : parent.children()) {
      const char* name = n.name();
      if (Is(name, "w:p")) {
        paragraph(n, table_style, depth);
      } else if (Is(name, "w:tbl")) {
        DocxTable t = table(n, depth + 1, table_level + 1);
        if (table_level == 0) doc_.tables.push_back(std::move(t));
      } else if (Is(name, "w:sdt")) {
        blocks(n.child("w:sdtContent"), table_style, depth + 1, table_level);
      } else if (Is(name, "w:customXml") || Is(name, "w:ins") || Is(name, "w:moveTo")) {
        blocks(n, table_style, depth + 1, table_level);
      } else if (Is(name, "mc:AlternateContent")) {
        blocks(n.child("mc:Choice"), table_style, depth + 1, table_level);
      }
    }
  }

 private:
  // Most runs of a document share a handful of formattings, so each is kept once: a large document
  // then costs one index per run instead of a copy of five font names.
  int addRun(ResolvedRun&& run) {
    countRun();
    auto [found, added] = run_index_.try_emplace(run, static_cast<int>(doc_.runs.size()));
    if (added) doc_.runs.push_back(std::move(run));
    return found->second;
  }
  void countRun() {
    if (++run_count_ > kDocxMaxRuns) ThrowTooComplex("runs", kDocxMaxRuns);
  }

  // The formatting of a run (or paragraph mark) whose own properties are `rpr`, in a paragraph whose
  // are `direct`. Outside tables a run without properties of its own takes its formatting from the
  // paragraph's style alone, which is resolved once per style: most runs of a document are such.
  int runFormat(const DocxStyleChain* table_style, const RawParaProps& direct, pugi::xml_node rpr) {
    if (rpr || table_style) return addRun(styles_.resolveRun(table_style, direct, ParseRunProps(rpr, theme_)));
    auto found = plain_runs_.find(direct.style);
    if (found == plain_runs_.end()) {
      int index = addRun(styles_.resolveRun(nullptr, direct, RawRunProps{}));
      plain_runs_.emplace(direct.style, index);
      return index;
    }
    countRun();
    return found->second;
  }

  // A paragraph's properties through its style chain. Outside tables, a paragraph that names its
  // style and nothing else has what every other paragraph of that style has, resolved once.
  const RawParaProps& resolvedParagraph(const DocxStyleChain* table_style, const RawParaProps& direct) {
    if (table_style || !direct.onlyStyle()) return resolved_ = styles_.resolveParagraph(table_style, direct);
    auto found = styled_paragraphs_.find(direct.style);
    if (found == styled_paragraphs_.end())
      found = styled_paragraphs_.emplace(direct.style, styles_.resolveParagraph(nullptr, direct)).first;
    return found->second;
  }

  void addParagraph(DocxParagraph&& para) {
    if (doc_.paragraphs.size() >= kDocxMaxParagraphs) ThrowTooComplex("paragraphs", kDocxMaxParagraphs);
    doc_.paragraphs.push_back(std::move(para));
  }

  void paragraph(pugi::xml_node p, const DocxStyleChain* table_style, int depth) {
    pugi::xml_node ppr = p.child("w:pPr");
    RawParaProps direct = ParseParaProps(ppr);
    DocxParagraph para;
    para.mark_run = runFormat(table_style, direct, ppr.child("w:rPr"));
    if (ppr.child("w:sectPr")) para.mark = "\f";
    para.first_piece = static_cast<std::uint32_t>(doc_.pieces.size());
    inlines(p, table_style, direct, para, depth + 1);
    para.piece_count = static_cast<std::uint32_t>(doc_.pieces.size() - para.first_piece);
    para.format = paragraphFormat(resolvedParagraph(table_style, direct), doc_.runs[para.mark_run].size);
    addParagraph(std::move(para));
  }

  void inlines(pugi::xml_node parent, const DocxStyleChain* table_style, const RawParaProps& direct,
               DocxParagraph& para, int depth) {
    if (depth > kMaxDepth) throw AutomationError("the document is nested too deeply");
    for (pugi::xml_node n : parent.children()) {
      const char* name = n.name();
      if (Is(name, "w:r")) {
        run(n, table_style, direct, para);
      } else if (Is(name, "w:pPr")) {
        continue;  // every paragraph's first child: read by paragraph()
      } else if (Is(name, "w:sdt")) {
        inlines(n.child("w:sdtContent"), table_style, direct, para, depth + 1);
      } else if (Is(name, "w:hyperlink") || Is(name, "w:smartTag") || Is(name, "w:customXml") ||
                 Is(name, "w:ins") || Is(name, "w:del") || Is(name, "w:moveTo") || Is(name, "w:moveFrom") ||
                 Is(name, "w:fldSimple") || Is(name, "w:dir") || Is(name, "w:bdo")) {
        inlines(n, table_style, direct, para, depth + 1);
      } else if (Is(name, "mc:AlternateContent")) {
        inlines(n.child("mc:Choice"), table_style, direct, para, depth + 1);
      }
    }
  }

  // Range.Text of a run, as Word's object model returns it:
  // - w:t text as written; deleted revision text (w:delText) stays in the range, as Word keeps
  //   tracked deletions in the text while revisions are shown (not confirmed).
  // - w:tab and w:ptab: Chr(9); w:br (text wrapping) and w:cr: Chr(11); w:br page: Chr(12);
  //   w:br column: Chr(14); w:noBreakHyphen: Chr(30); w:softHyphen: Chr(31); footnote and endnote
  //   references: Chr(2) (Word's special characters; the soft hyphen is documented, the rest
  //   inferred from the control characters that Word's binary format uses).
  // - Fields: only the result (text after the separator), as with the default
  //   TextRetrievalMode.IncludeFieldCodes = False; the field characters themselves are left out.
  // - w:sym: "(" (Word reports a symbol-font character as "("; inferred).
  // - An inline picture (wp:inline): Chr(1), the binary format's picture placeholder (inferred);
  //   floating drawings (wp:anchor) have no character.
  // - Hidden text (w:vanish) stays in the range for formatting but is left out of Range.Text, as
  //   with the default IncludeHiddenText = False.
  void run(pugi::xml_node r, const DocxStyleChain* table_style, const RawParaProps& direct,
           DocxParagraph& para) {
    int index = runFormat(table_style, direct, r.child("w:rPr"));
    bool hidden = doc_.runs[index].vanish;
    // The run's text goes straight to the document's text; a piece is cut off at a phonetic guide
    // and at the end.
    std::string& text = doc_.text;
    std::size_t start = text.size();
    auto cut = [&] {
      if (text.size() == start) return;
      if (text.size() > UINT32_MAX) throw AutomationError("the document's text is too long");
      doc_.pieces.push_back(DocxPiece{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size() - start),
                                      index, hidden});
      start = text.size();
    };
    auto content = [&](pugi::xml_node n, auto& self, int level) -> void {
      if (level > 2) return;
      const char* name = n.name();
      if (Is(name, "w:fldChar")) {
        const char* type = n.attribute("w:fldCharType").as_string();
        if (std::strcmp(type, "begin") == 0) {
          if (fields_.size() >= kMaxFieldNesting) throw AutomationError("the document's fields are nested too deeply");
          fields_.push_back(false);
        } else if (std::strcmp(type, "separate") == 0) {
          if (!fields_.empty()) fields_.back() = true;
        } else if (std::strcmp(type, "end") == 0) {
          if (!fields_.empty()) fields_.pop_back();
        }
        return;
      }
      if (Is(name, "mc:AlternateContent")) {
        for (pugi::xml_node c : n.child("mc:Choice").children()) self(c, self, level + 1);
        return;
      }
      if (inFieldCode()) return;
      if (Is(name, "w:t") || Is(name, "w:delText")) {
        text += n.child_value();
      } else if (Is(name, "w:tab") || Is(name, "w:ptab")) {
        text += '\t';
      } else if (Is(name, "w:br")) {
        const char* type = n.attribute("w:type").as_string();
        text += std::strcmp(type, "page") == 0 ? '\f' : std::strcmp(type, "column") == 0 ? '\x0e' : '\v';
      } else if (Is(name, "w:cr")) {
        text += '\v';
      } else if (Is(name, "w:noBreakHyphen")) {
        text += '\x1e';
      } else if (Is(name, "w:softHyphen")) {
        text += '\x1f';
      } else if (Is(name, "w:footnoteReference") || Is(name, "w:endnoteReference")) {
        text += '\x02';
      } else if (Is(name, "w:sym")) {
        text += '(';
      } else if (Is(name, "w:drawing")) {
        for (pugi::xml_node inline_shape : n.children("wp:inline")) {
          text += '\x01';
          para.pictures.push_back(picture(inline_shape));
        }
      }
    };
    for (pugi::xml_node n : r.children()) {
      if (Is(n, "w:ruby")) {
        // A phonetic guide: the base text (w:rubyBase) is the text, in its own runs' formatting;
        // the guide text above it (w:rt) is not part of Range.Text.
        cut();
        // Word does not nest guides; a nested one in a hostile file is not descended into.
        if (in_ruby_) continue;
        in_ruby_ = true;
        for (pugi::xml_node base : n.child("w:rubyBase").children())
          if (Is(base, "w:r")) run(base, table_style, direct, para);
        in_ruby_ = false;
        start = text.size();
        continue;
      }
      content(n, content, 0);
    }
    cut();
  }

  bool inFieldCode() const {
    for (bool in_result : fields_)
      if (!in_result) return true;
    return false;
  }

  // InlineShape.Height and Width: wp:extent cy and cx in EMU, 12700 to the point.
  // PictureFormat.Brightness: 0.5 with no adjustment; a:lum/@bright (thousandths of a percent,
  // -100000..100000) moves it to 0.5 + bright / 200000 (Word writes "washout" as bright 70000,
  // which it shows as brightness 0.85). The a14 image effects of newer Word are not read.
  WordInlinePicture picture(pugi::xml_node inline_shape) {
    WordInlinePicture out;
    pugi::xml_node extent = inline_shape.child("wp:extent");
    out.width = static_cast<float>(extent.attribute("cx").as_llong() / 12700.0);
    out.height = static_cast<float>(extent.attribute("cy").as_llong() / 12700.0);
    pugi::xml_node blip = FindDescendant(inline_shape, "a:blip");
    if (pugi::xml_node lum = blip.child("a:lum")) {
      double bright = lum.attribute("bright").as_double();
      out.brightness = static_cast<float>(0.5 + bright / 200000.0);
    }
    return out;
  }

  // Paragraph format members in points (twips / 20):
  // - Alignment: w:jc mapped to WdParagraphAlignment; left (0) when absent.
  // - LineSpacing: w:spacing/@w:line / 20 for every rule (for "auto" the value is in 240ths of a
  //   line and Word counts a line as 12 points, which is the same division); 12 when absent.
  // - Left/RightIndent: @w:left/@w:start, @w:right/@w:end; the character forms (@w:leftChars, in
  //   hundredths of a character) win when non-zero (ECMA-376 17.3.1.12).
  // - FirstLineIndent: @w:firstLine, or minus @w:hanging; the character forms win again. Word
  //   writes both forms (首行缩进2字符 at 10.5 points is firstLineChars 200 with firstLine 420).
  //   Which size makes one character when only the character form is present is not documented;
  //   this model uses the size of the paragraph mark's font, which reproduces what Word writes.
  // - SpaceBefore/After: @w:before/@w:after; @w:beforeLines/@w:afterLines (hundredths of a line)
  //   win when non-zero, a line being the document grid's pitch (段前0.5行 is written as
  //   beforeLines 50 with before 156 under Word's default pitch of 312 twips), or 12 points without
  //   a grid. Automatic spacing (beforeAutospacing) is reported as 14 points (not confirmed).
  WordParagraphFormat paragraphFormat(const RawParaProps& p, float char_points) {
    auto twips = [](std::optional<int> v) { return v ? static_cast<float>(*v) / 20.0f : 0.0f; };
    auto chars = [&](std::optional<int> v) { return static_cast<float>(*v) / 100.0f * char_points; };
    auto lines = [&](std::optional<int> v) { return static_cast<float>(*v) / 100.0f * line_pitch_; };
    auto given = [](std::optional<int> v) { return v && *v != 0; };
    WordParagraphFormat f;
    f.alignment = p.alignment.value_or(0);
    f.line_spacing = p.line ? static_cast<float>(*p.line) / 20.0f : 12.0f;
    f.left_indent = given(p.left_chars) ? chars(p.left_chars) : twips(p.left);
    f.right_indent = given(p.right_chars) ? chars(p.right_chars) : twips(p.right);
    if (given(p.hanging_chars)) {
      f.first_line_indent = -chars(p.hanging_chars);
    } else if (given(p.first_line_chars)) {
      f.first_line_indent = chars(p.first_line_chars);
    } else if (p.hanging) {
      f.first_line_indent = -twips(p.hanging);
    } else {
      f.first_line_indent = twips(p.first_line);
    }
    if (p.before_auto.value_or(false)) {
      f.space_before = 14;
    } else {
      f.space_before = given(p.before_lines) ? lines(p.before_lines) : twips(p.before);
    }
    if (p.after_auto.value_or(false)) {
      f.space_after = 14;
    } else {
      f.space_after = given(p.after_lines) ? lines(p.after_lines) : twips(p.after);
    }
    return f;
  }

  // w:tr and w:tc may stand inside content controls and custom XML.
  void collect(pugi::xml_node parent, const char* name, std::vector<pugi::xml_node>& out, int depth) {
    if (depth > kMaxDepth) throw AutomationError("the document is nested too deeply");
    for (pugi::xml_node n : parent.children()) {
      if (Is(n, name)) {
        out.push_back(n);
      } else if (Is(n, "w:sdt")) {
        collect(n.child("w:sdtContent"), name, out, depth + 1);
      } else if (Is(n, "w:customXml")) {
        collect(n, name, out, depth + 1);
      }
    }
  }

  // Tables:
  // - Rows: one per w:tr. Cells of a row: one per w:tc, a horizontally merged cell (gridSpan)
  //   counting once.
  // - Cell.Width: w:tcW in twips / 20 when its type is dxa; otherwise the spanned grid columns.
  // - Cell.Height: the row's w:trHeight / 20; with no height or hRule "auto" the height rule is
  //   automatic and Word reports wdUndefined (documented).
  // - Cell.Shading: the cell's own w:shd, else the shading the table style gives the cell's
  //   region (whether Word's Cell.Shading reports style shading is not documented; Word shows it).
  // - Table styles format regions of the table (first row, bands, ...) as w:tblLook selects.
  // - Borders: tblPr/tblBorders laid over those of the table style's chain.
  DocxTable table(pugi::xml_node tbl, int depth, int table_level) {
    if (depth > kMaxDepth || table_level > kMaxDepth) throw AutomationError("the document is nested too deeply");
    DocxTable out;
    pugi::xml_node tblpr = tbl.child("w:tblPr");
    std::string style_id = tblpr.child("w:tblStyle").attribute("w:val").as_string();
    if (style_id.empty()) style_id = styles_.defaultTableStyle();
    const DocxStyleChain* found = styles_.chain(style_id);
    const DocxStyleChain table_style = found ? *found : DocxStyleChain{};
    const DocxTableLook look = ParseTableLook(tblpr.child("w:tblLook"));
    out.borders = table_style.borders;
    DocxBorders direct = ParseBorders(tblpr.child("w:tblBorders"));
    for (int i = 0; i < 6; ++i)
      if (direct[i]) out.borders[i] = direct[i];

    std::vector<int> grid;
    for (pugi::xml_node col : tbl.child("w:tblGrid").children("w:gridCol"))
      grid.push_back(MeasureAttribute(col, "w:w", 20).value_or(0));

    std::vector<pugi::xml_node> rows;
    collect(tbl, "w:tr", rows, depth);
    if (rows.size() > kDocxMaxTableRows) ThrowTooComplex("rows in a table", kDocxMaxTableRows);
    const int row_count = static_cast<int>(rows.size());
    for (int r = 0; r < row_count; ++r) {
      pugi::xml_node tr = rows[r];
      DocxRow row;
      pugi::xml_node trpr = tr.child("w:trPr");
      if (pugi::xml_node h = trpr.child("w:trHeight")) {
        const char* rule = h.attribute("w:hRule").as_string("atLeast");
        if (std::strcmp(rule, "auto") != 0 && h.attribute("w:val"))
          row.height = static_cast<float>(MeasureAttribute(h, "w:val", 20).value_or(0)) / 20.0f;
      }
      std::size_t position = static_cast<std::size_t>(
          std::max(0, IntAttribute(trpr.child("w:gridBefore"), "w:val").value_or(0)));
      std::vector<pugi::xml_node> cells;
      collect(tr, "w:tc", cells, depth);
      cells_ += cells.size();
      if (cells_ > kDocxMaxCells) ThrowTooComplex("table cells", kDocxMaxCells);
      const int cell_count = static_cast<int>(cells.size());
      DocxStyleChain row_level = CellStyleLevel(table_style, look, r, row_count, -1, cell_count);
      for (int c = 0; c < cell_count; ++c) {
        pugi::xml_node tc = cells[c];
        pugi::xml_node tcpr = tc.child("w:tcPr");
        const DocxStyleChain level = CellStyleLevel(table_style, look, r, row_count, c, cell_count);
        DocxCell cell;
        cell.shading = level.shading.value_or(DocxShading{});
        if (tcpr.child("w:vMerge")) out.vertically_merged = true;
        int span = std::max(1, IntAttribute(tcpr.child("w:gridSpan"), "w:val").value_or(1));
        pugi::xml_node tcw = tcpr.child("w:tcW");
        if (tcw && std::strcmp(tcw.attribute("w:type").as_string("dxa"), "dxa") == 0) {
          cell.width = static_cast<float>(MeasureAttribute(tcw, "w:w", 20).value_or(0)) / 20.0f;
        } else {
          long sum = 0;
          for (int k = 0; k < span && position + k < grid.size(); ++k) sum += grid[position + k];
          cell.width = static_cast<float>(sum) / 20.0f;
        }
        position += static_cast<std::size_t>(span);
        if (pugi::xml_node shd = tcpr.child("w:shd")) cell.shading = ParseShading(shd);

        cell.first = static_cast<int>(doc_.paragraphs.size());
        blocks(tc, &level, depth + 1, table_level);
        if (static_cast<int>(doc_.paragraphs.size()) == cell.first) {
          // A cell must end with a paragraph; supply the empty one Word would show.
          DocxParagraph empty;
          RawParaProps none;
          empty.mark_run = addRun(styles_.resolveRun(&level, none, RawRunProps{}));
          empty.format = paragraphFormat(styles_.resolveParagraph(&level, none), doc_.runs[empty.mark_run].size);
          addParagraph(std::move(empty));
        }
        doc_.paragraphs.back().mark = "\r\a";
        cell.last = static_cast<int>(doc_.paragraphs.size()) - 1;
        row.cells.push_back(cell);
      }
      // The end-of-row mark: a paragraph of its own in Word's paragraph collections, with the
      // text CR BEL (inferred); it takes the format of the row's last paragraph.
      DocxParagraph row_end;
      if (!doc_.paragraphs.empty() && !row.cells.empty()) {
        row_end.mark_run = doc_.paragraphs.back().mark_run;
        row_end.format = doc_.paragraphs.back().format;
      } else {
        RawParaProps none;
        row_end.mark_run = addRun(styles_.resolveRun(&row_level, none, RawRunProps{}));
        row_end.format = paragraphFormat(styles_.resolveParagraph(&row_level, none), doc_.runs[row_end.mark_run].size);
      }
      row_end.mark = "\r\a";
      addParagraph(std::move(row_end));
      out.rows.push_back(std::move(row));
    }
    return out;
  }

  const DocxStyles& styles_;
  bool in_ruby_ = false;
  const DocxTheme& theme_;
  float line_pitch_;
  DocxDocument& doc_;
  std::vector<bool> fields_;  // open fields: whether each has reached its result
  std::size_t cells_ = 0;     // table cells so far, nested tables included
  std::size_t run_count_ = 0;  // runs and paragraph marks so far, each counted against the cap
  std::unordered_map<ResolvedRun, int, RunHash> run_index_;
  std::unordered_map<std::string, int> plain_runs_;  // by paragraph style: runs outside tables without rPr
  std::unordered_map<std::string, RawParaProps> styled_paragraphs_;  // by style: paragraphs with no other property
  RawParaProps resolved_;  // the last paragraph's, when it had properties of its own
};

std::size_t Utf8Decode(std::string_view s, std::size_t i, char32_t* out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *out = cp;
  return static_cast<std::size_t>(n);
}

enum class Slot { kAscii, kHAnsi, kEastAsia, kComplex };

// The w:rFonts slot that a character is shown in ([MS-OI29500] 2.1.87, simplified): ASCII in the
// ascii font; Han, kana, Hangul, CJK punctuation and full-width forms in the East Asian font; with
// w:hint="eastAsia" also the shared Latin-1, Greek, Cyrillic and general punctuation ranges;
// Hebrew and Arabic in the complex-script font; everything else in the hAnsi font.
Slot SlotOf(char32_t c, bool hint_east_asia) {
  if (c < 0x80) return Slot::kAscii;
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000)
    return Slot::kEastAsia;
  if (hint_east_asia && ((c >= 0xA0 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x27BF)))
    return Slot::kEastAsia;
  if (c >= 0x0590 && c <= 0x08FF) return Slot::kComplex;
  return Slot::kHAnsi;
}

// A font name where a resolved run keeps it.
struct FontName {
  const std::string* text = nullptr;
  bool operator==(const FontName& other) const { return text == other.text || *text == *other.text; }
};

template <typename T>
struct Uniform {
  bool any = false, mixed = false;
  T value{};
  void add(const T& v) {
    if (!any) {
      value = v;
      any = true;
    } else if (!(value == v)) {
      mixed = true;
    }
  }
};

}  // namespace

DocxDocument DocxDocument::Load(const OpcPackage& package) {
  std::string main = package.relatedPart("", "officeDocument");
  if (main.empty()) main = "word/document.xml";
  std::string styles_part = package.relatedPart(main, "styles");
  std::string theme_part = package.relatedPart(main, "theme");
  std::string settings_part = package.relatedPart(main, "settings");
  // The style sheet is an optional part (ECMA-376 Part 1, 11.3.12). Without it Word formats the text
  // with its built-in defaults, which an empty style sheet gives here: no document defaults, no
  // styles, so 10-point Times New Roman and every paragraph property at its default.
  bool has_styles = !styles_part.empty() && package.hasPart(styles_part);

  DocxTheme theme = theme_part.empty() || !package.hasPart(theme_part) ? DocxTheme{} : ParseTheme(package.readPart(theme_part));
  if (!settings_part.empty() && package.hasPart(settings_part)) {
    std::string xml = package.readPart(settings_part);
    CheckMarkupBudget(xml, kDocxMaxPartElements, kDocxMaxPartAttributes);
    pugi::xml_document settings;
    if (settings.load_buffer(xml.data(), xml.size())) {
      const char* lang =
          settings.child("w:settings").child("w:themeFontLang").attribute("w:eastAsia").as_string();
      if (*lang) theme.east_asia_script = ScriptOfLanguage(lang);
    }
  }
  DocxStyles styles = DocxStyles::Parse(has_styles ? package.readPart(styles_part) : std::string("<w:styles/>"), theme);

  DocxDocument doc;
  {
    std::string xml = package.readPart(main);
    CheckMarkupBudget(xml, kDocxMaxPartElements, kDocxMaxPartAttributes);
    pugi::xml_document dom;
    // Parsed in place: the tree points into `xml`, which saves a copy of the part.
    if (!dom.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
      throw AutomationError("the document's main part is damaged");
    pugi::xml_node body = dom.child("w:document").child("w:body");
    if (!body) throw AutomationError("the document has no body");
    int pitch = IntAttribute(body.child("w:sectPr").child("w:docGrid"), "w:linePitch").value_or(0);
    // The body's blocks, most of them paragraphs of one run: their lists are allocated once for a
    // document of paragraphs (one with tables grows them for the paragraphs of its cells).
    std::size_t blocks = 0;
    for (pugi::xml_node block = body.first_child(); block && blocks < kDocxMaxParagraphs; block = block.next_sibling())
      ++blocks;
    doc.paragraphs.reserve(blocks);
    doc.pieces.reserve(blocks);
    // The text cannot be longer than the markup: room for it at once saves copying it as it grows,
    // and the pages never written are never taken from the system.
    doc.text.reserve(xml.size());
    Builder builder(styles, theme, pitch > 0 ? pitch / 20.0f : 12.0f, doc);
    builder.blocks(body, nullptr, 0, 0);
  }
  return doc;
}

std::string DocxDocument::rangeText(int first, int last) const {
  std::size_t size = 0;
  for (int k = first; k <= last; ++k) {
    for (const DocxPiece& piece : piecesOf(paragraphs[k])) size += piece.hidden ? 0 : piece.length;
    size += std::strlen(paragraphs[k].mark);
  }
  std::string out;
  out.reserve(size);  // one allocation: every paragraph's text is read this way
  for (int k = first; k <= last; ++k) {
    const DocxParagraph& p = paragraphs[k];
    for (const DocxPiece& piece : piecesOf(p))
      if (!piece.hidden) out += textOf(piece);
    out += p.mark;
  }
  return out;
}

// Range.Font over several runs: a member whose value differs between the characters of the range
// (paragraph marks included) reads as wdUndefined (9999999), the name as "" (documented for Size,
// Bold and Name; assumed alike for the others). Font.Name is the font each character is shown in
// (its w:rFonts slot, see SlotOf); control characters (marks, tabs, breaks, pictures) and spaces
// have no glyph and only decide the name when the range has nothing else, so a blank between
// Chinese words does not make the name undefined. Whether Word names the ASCII or the
// East Asian font for Chinese text is not documented; this model names the one that shows it.
WordFont DocxDocument::rangeFont(int first, int last, unsigned members) const {
  Uniform<float> size, kerning, spacing;
  Uniform<int> bold, italic, color, emboss, scaling, underline, texture, background, foreground;
  // Font names are compared where they are kept (a run's slot): most characters of a range share
  // one, so a comparison is mostly of two addresses.
  Uniform<FontName> name, control_name;
  auto wants = [members](unsigned member) { return (members & member) != 0; };
  // The run of the previous piece: its members are in already when the next piece has the same.
  int last_run = -1;
  auto add = [&](int run, std::string_view text) {
    const ResolvedRun& r = runs[static_cast<std::size_t>(run)];
    if (run != last_run) {
      last_run = run;
      if (wants(kWordFontSize)) size.add(r.size);
      if (wants(kWordFontBold)) bold.add(r.bold ? -1 : 0);
      if (wants(kWordFontItalic)) italic.add(r.italic ? -1 : 0);
      if (wants(kWordFontColor)) color.add(r.color);
      if (wants(kWordFontEmboss)) emboss.add(r.emboss ? -1 : 0);
      if (wants(kWordFontKerning)) kerning.add(r.kerning);
      if (wants(kWordFontSpacing)) spacing.add(r.spacing);
      if (wants(kWordFontScaling)) scaling.add(r.scaling);
      if (wants(kWordFontUnderline)) underline.add(r.underline);
      if (wants(kWordFontShading)) {
        texture.add(r.shading.texture);
        background.add(r.shading.background);
        foreground.add(r.shading.foreground);
      }
    }
    if (!wants(kWordFontName) || name.mixed) return;
    bool hint = r.hint == "eastAsia";
    for (std::size_t i = 0; i < text.size();) {
      char32_t c;
      i += Utf8Decode(text, i, &c);
      if (c <= 0x20 || c == 0xA0 || c == 0x3000) {
        control_name.add(FontName{&r.ascii});
        continue;
      }
      switch (SlotOf(c, hint)) {
        case Slot::kAscii: name.add(FontName{&r.ascii}); break;
        case Slot::kHAnsi: name.add(FontName{&r.h_ansi}); break;
        case Slot::kEastAsia: name.add(FontName{&r.east_asia}); break;
        case Slot::kComplex: name.add(FontName{&r.complex}); break;
      }
      if (name.mixed) break;
    }
  };
  for (int k = first; k <= last; ++k) {
    const DocxParagraph& p = paragraphs[k];
    for (const DocxPiece& piece : piecesOf(p)) add(piece.run, textOf(piece));
    add(p.mark_run, "\r");
  }
  // A member that was not asked for has nothing added and keeps WordFont's default.
  auto pick = [](const auto& u, auto undefined, auto& member) {
    if (u.any) member = u.mixed ? undefined : u.value;
  };
  constexpr float kUndefinedFloat = static_cast<float>(kWordUndefined);
  WordFont f;
  pick(size, kUndefinedFloat, f.size);
  pick(kerning, kUndefinedFloat, f.kerning);
  pick(spacing, kUndefinedFloat, f.spacing);
  pick(bold, kWordUndefined, f.bold);
  pick(italic, kWordUndefined, f.italic);
  pick(color, kWordUndefined, f.color);
  pick(emboss, kWordUndefined, f.emboss);
  pick(scaling, kWordUndefined, f.scaling);
  pick(underline, kWordUndefined, f.underline);
  pick(texture, kWordUndefined, f.shading_texture);
  pick(background, kWordUndefined, f.shading_background);
  pick(foreground, kWordUndefined, f.shading_foreground);
  const Uniform<FontName>& names = name.any ? name : control_name;
  if (!names.mixed && names.any) f.name = *names.value.text;
  return f;
}
