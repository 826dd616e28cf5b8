// The main story of a .docx document as Word's object model presents it: the paragraph collection
// (the paragraphs inside table cells and one end-of-row paragraph per table row included), each
// paragraph's Range.Text, its runs with their resolved formatting, its paragraph format and inline
// pictures, and the top-level tables with their rows and cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docx/docx_styles.h"
#include "docx/word_automation.h"

class OpcPackage;

// A piece of a paragraph's text with the formatting it has. The texts of all pieces lie one after
// the other in DocxDocument::text, and the pieces in DocxDocument::pieces, which saves allocations
// per run and per paragraph of a large document.
struct DocxPiece {
  std::uint32_t offset = 0, length = 0;  // its UTF-8 text in DocxDocument::text
  int run = 0;          // index into DocxDocument::runs
  bool hidden = false;  // hidden text: part of the range, not of Range.Text
};

struct DocxParagraph {
  // Its pieces: DocxDocument::pieces[first_piece, first_piece + piece_count).
  std::uint32_t first_piece = 0, piece_count = 0;
  // The character that ends the paragraph: "\r"; "\f" where a section break ends it; "\r\a" for the
  // last paragraph of a cell (the end-of-cell mark) and for the end-of-row paragraph.
  const char* mark = "\r";
  int mark_run = 0;  // formatting of the paragraph mark
  WordParagraphFormat format;
  std::vector<WordInlinePicture> pictures;
};

struct DocxCell {
  int first = 0, last = 0;  // its paragraphs, nested tables included
  float width = 0;
  DocxShading shading;
};

struct DocxRow {
  std::vector<DocxCell> cells;
  float height = kWordUndefined;
};

struct DocxTable {
  std::vector<DocxRow> rows;
  bool vertically_merged = false;
  DocxBorders borders;
};

struct DocxDocument {
  std::vector<DocxParagraph> paragraphs;
  std::vector<ResolvedRun> runs;  // each distinct run formatting once; pieces and marks index it
  std::vector<DocxTable> tables;  // top-level tables of the main story
  std::vector<DocxPiece> pieces;  // every paragraph's, one paragraph after the other
  std::string text;               // the pieces' texts

  std::string_view textOf(const DocxPiece& piece) const { return std::string_view(text).substr(piece.offset, piece.length); }
  std::span<const DocxPiece> piecesOf(const DocxParagraph& p) const { return {pieces.data() + p.first_piece, p.piece_count}; }

  // Throws AutomationError for a damaged package, a missing main or style part, or markup beyond
  // the model's limits.
  static DocxDocument Load(const OpcPackage& package);

  // Range.Text (UTF-8) of paragraphs first..last.
  std::string rangeText(int first, int last) const;
  // Range.Font of paragraphs first..last (name in UTF-8): the members that `members`
  // (WordFontMember bits) asks for, WordFont's defaults for the others.
  WordFont rangeFont(int first, int last, unsigned members = kWordFontAll) const;
};
