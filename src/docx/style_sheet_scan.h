// The outline of a style sheet (word/styles.xml) read from its bytes without building its tree:
// where the document defaults and each style lie, and what a style's start tag and its basedOn say.
// Word writes its whole gallery of styles, a few hundred kilobytes, into every document, which uses a
// handful; the style model parses the markup of a style only when a chain asks for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct StyleSheetOutline {
  struct Range {
    std::size_t begin = 0, end = 0;  // the element's bytes, start tag to end tag
    bool empty() const { return begin == end; }
  };
  struct Style {
    std::string id;        // w:styleId
    std::string type;      // w:type, "paragraph" when absent
    std::string based_on;  // w:val of the first w:basedOn child
    bool is_default = false;  // w:default, read as the tree reader reads a boolean
    Range markup;
  };
  Range defaults;             // the first w:docDefaults, empty when there is none
  std::vector<Style> styles;  // every w:style of the root, in document order
};

// The outline of `xml`, whose root must be w:styles; false for markup the outline does not take
// (a document type declaration, mismatched or unclosed tags, an attribute without a quoted value,
// a value read here that holds a reference or a line break, text outside the root): the caller then
// parses the whole part, which decides whether it is well-formed.
bool OutlineStyleSheet(std::string_view xml, StyleSheetOutline* outline);

// The two readings OutlineStyleSheet tries in turn, for the tests that hold one against the other.
// The plain one takes only markup as Word writes it (values in double quotes, nothing between tags
// but blanks, no comments or instructions) and declines all else; it reads 64 bytes at a step
// instead of walking each tag. The other walks the tags of any markup the outline takes.
bool OutlinePlainStyleSheet(std::string_view xml, StyleSheetOutline* outline);
bool OutlineStyleSheetByTags(std::string_view xml, StyleSheetOutline* outline);
