#include "docx/style_sheet_scan.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a name, and bytes that a tag's walk to its end stops at.
constexpr auto kNameEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : std::string_view(" \t\n\r/>=<\"'")) ends[c] = true;
  return ends;
}();
constexpr auto kTagStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : std::string_view(">\"'<")) stops[c] = true;
  return stops;
}();

// The first '>', '"', '\'' or '<' at or after `p`, or `end`: the bytes a tag's walk stops at. Sixteen
// bytes a step where the processor has SSE2 (every x86-64 one): most of a style sheet's bytes are
// its attributes.
const char* FindTagStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''), lt = _mm_set1_epi8('<');
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, gt), _mm_cmpeq_epi8(bytes, dq)),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, sq), _mm_cmpeq_epi8(bytes, lt)));
    if (int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && !kTagStops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The first `c` at or after `p`, or `end`: the end of a quoted value, ten or twenty bytes on. Inline
// and sixteen bytes a step, as a library call per value costs more than the search.
const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != c) ++p;
  return p;
}

// Whether two element names are the same, compared in place: names are a few bytes long, and an
// end tag is compared with its start tag for every element of the part.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The tags of a part one after the other, with the comments, processing instructions and character
// data between them passed over. A tag is walked to its end (its quoted values may hold '>'); its
// attributes are read only when asked for, which few are.
class TagReader {
 public:
  TagReader(std::string_view xml, std::size_t from) : xml_(xml), pos_(from) {}

  enum class Kind { kStart, kEnd, kEmpty, kDone, kRefused };
  struct Attribute {
    std::string_view name, value;
  };

  // The next tag; kDone at the end of the part. With `text_outside` given, says whether the bytes
  // before the tag held anything but blanks.
  Kind next(bool* text_outside) {
    if (text_outside) *text_outside = false;
    for (;;) {
      std::size_t at = pos_;
      if (at < xml_.size() && xml_[at] != '<') {  // Word writes its tags back to back: mostly none
        const void* lt = std::memchr(xml_.data() + pos_, '<', xml_.size() - pos_);
        at = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - xml_.data()) : xml_.size();
        if (text_outside)
          for (std::size_t i = pos_; i < at && !*text_outside; ++i) *text_outside = !IsSpace(xml_[i]);
      }
      if (at == xml_.size()) return Kind::kDone;
      tag_begin_ = at;
      if (at + 1 < xml_.size() && xml_[at + 1] != '?' && xml_[at + 1] != '!') return tag(at);
      std::string_view rest = xml_.substr(at);
      if (rest.starts_with("<?")) {
        if (!skipPast(at, "?>")) return Kind::kRefused;
      } else if (rest.starts_with("<!--")) {
        if (!skipPast(at + 4, "-->")) return Kind::kRefused;
      } else if (rest.starts_with("<![CDATA[")) {
        if (!skipPast(at, "]]>")) return Kind::kRefused;
        if (text_outside) *text_outside = true;
      } else if (rest.starts_with("<!")) {
        return Kind::kRefused;  // a document type declaration
      } else {
        return tag(at);
      }
    }
  }

  std::string_view name() const { return name_; }
  std::size_t tagBegin() const { return tag_begin_; }
  std::size_t position() const { return pos_; }
  // The attributes of the last start or empty tag; false when they are not name="value" pairs
  // apart from each other.
  bool attributes(std::vector<Attribute>* out) const {
    out->clear();
    std::size_t i = attributes_begin_;
    const std::size_t end = attributes_end_;
    for (;;) {
      while (i < end && IsSpace(xml_[i])) ++i;
      if (i == end) return true;
      std::size_t name_begin = i;
      while (i < end && !kNameEnds[static_cast<unsigned char>(xml_[i])]) ++i;
      if (i == name_begin) return false;
      std::string_view name = xml_.substr(name_begin, i - name_begin);
      while (i < end && IsSpace(xml_[i])) ++i;
      if (i == end || xml_[i] != '=') return false;
      ++i;
      while (i < end && IsSpace(xml_[i])) ++i;
      if (i == end || (xml_[i] != '"' && xml_[i] != '\'')) return false;
      std::size_t close = xml_.find(xml_[i], i + 1);
      if (close >= end) return false;
      out->push_back({name, xml_.substr(i + 1, close - i - 1)});
      i = close + 1;
      if (i < end && !IsSpace(xml_[i])) return false;
    }
  }

 private:
  bool skipPast(std::size_t from, std::string_view end) {
    std::size_t found = xml_.find(end, from);
    if (found == std::string_view::npos) return false;
    pos_ = found + end.size();
    return true;
  }

  Kind tag(std::size_t at) {
    const char* const data = xml_.data();
    const std::size_t size = xml_.size();
    std::size_t i = at + 1;
    const bool end_tag = i < size && data[i] == '/';
    if (end_tag) ++i;
    std::size_t name_begin = i;
    while (i < size && !kNameEnds[static_cast<unsigned char>(data[i])]) ++i;
    if (i == name_begin) return Kind::kRefused;
    name_ = xml_.substr(name_begin, i - name_begin);
    attributes_begin_ = i;
    // To the '>' that ends the tag, over quoted values whole.
    for (;;) {
      i = static_cast<std::size_t>(FindTagStop(data + i, data + size) - data);
      if (i >= size || data[i] == '<') return Kind::kRefused;
      if (data[i] == '>') break;
      const char* close = FindByte(data + i + 1, data + size, data[i]);
      if (close == data + size) return Kind::kRefused;
      i = static_cast<std::size_t>(close - data) + 1;
    }
    pos_ = i + 1;
    const bool empty = data[i - 1] == '/' && i - 1 >= attributes_begin_;
    attributes_end_ = empty ? i - 1 : i;
    if (end_tag) {
      for (std::size_t k = attributes_begin_; k < i; ++k)
        if (!IsSpace(data[k])) return Kind::kRefused;  // an end tag has its name only
      return Kind::kEnd;
    }
    return empty ? Kind::kEmpty : Kind::kStart;
  }

  std::string_view xml_;
  std::size_t pos_ = 0, tag_begin_ = 0, attributes_begin_ = 0, attributes_end_ = 0;
  std::string_view name_;
};

// The value of the first attribute `name`, as the tree reader gives it; false when the value holds
// an entity or character reference or a line break, which the tree reader would convert.
bool AttributeValue(const std::vector<TagReader::Attribute>& attributes, std::string_view name,
                    std::string* value) {
  for (const auto& a : attributes) {
    if (a.name != name) continue;
    // A plain loop: find_first_of looks each byte up in the set with a library call.
    for (char c : a.value)
      if (c == '&' || c == '\t' || c == '\n' || c == '\r') return false;
    value->assign(a.value);
    return true;
  }
  return true;
}

// Whether the part is UTF-8, the one encoding the styles are read in on their own: what its
// declaration says, if it says anything.
bool DeclaredUtf8(std::string_view xml) {
  if (!xml.starts_with("<?xml")) return true;
  std::string_view declaration = xml.substr(0, xml.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  std::size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return false;
  std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos || close - open - 1 != 5) return false;
  std::string value(declaration.substr(open + 1, 5));
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return value == "utf-8";
}

}  // namespace

bool OutlineStyleSheet(std::string_view xml, StyleSheetOutline* outline) {
  *outline = StyleSheetOutline{};
  // A byte order mark comes before everything; the ranges stay offsets into the whole part.
  const std::size_t bom = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (!DeclaredUtf8(xml.substr(bom))) return false;
  TagReader reader(xml, bom);
  std::vector<std::string_view> open;  // the names of the elements the reader is in
  std::vector<TagReader::Attribute> attributes;
  bool root_seen = false, in_style = false, based_on_seen = false, in_defaults = false;
  std::size_t element_begin = 0;
  for (;;) {
    bool text_outside = false;
    TagReader::Kind kind = reader.next(open.empty() ? &text_outside : nullptr);
    if (text_outside && open.empty()) return false;
    if (kind == TagReader::Kind::kRefused) return false;
    if (kind == TagReader::Kind::kDone) return root_seen && open.empty();
    const std::size_t depth = open.size();
    if (kind == TagReader::Kind::kEnd) {
      if (open.empty() || !SameName(open.back(), reader.name())) return false;
      open.pop_back();
      if (open.size() == 1 && (in_style || in_defaults)) {
        StyleSheetOutline::Range range{element_begin, reader.position()};
        if (in_style) outline->styles.back().markup = range;
        if (in_defaults) outline->defaults = range;
        in_style = in_defaults = false;
      }
      continue;
    }
    if (depth == 0) {
      if (root_seen || reader.name() != "w:styles") return false;
      root_seen = true;
    } else if (depth == 1 && reader.name() == "w:style") {
      StyleSheetOutline::Style style;
      style.type = "paragraph";
      std::string is_default;
      if (!reader.attributes(&attributes) || !AttributeValue(attributes, "w:styleId", &style.id) || !AttributeValue(attributes, "w:type", &style.type) ||
          !AttributeValue(attributes, "w:default", &is_default))
        return false;
      style.is_default = !is_default.empty() && std::strchr("1tTyY", is_default[0]) != nullptr;
      outline->styles.push_back(std::move(style));
      element_begin = reader.tagBegin();
      if (kind == TagReader::Kind::kEmpty) {
        outline->styles.back().markup = {element_begin, reader.position()};
      } else {
        in_style = true;
        based_on_seen = false;
      }
    } else if (depth == 1 && reader.name() == "w:docDefaults" && outline->defaults.empty() && !in_defaults) {
      element_begin = reader.tagBegin();
      if (kind == TagReader::Kind::kEmpty) {
        outline->defaults = {element_begin, reader.position()};
      } else {
        in_defaults = true;
      }
    } else if (depth == 2 && in_style && !based_on_seen && reader.name() == "w:basedOn") {
      based_on_seen = true;
      if (!reader.attributes(&attributes) || !AttributeValue(attributes, "w:val", &outline->styles.back().based_on))
        return false;
    }
    if (kind == TagReader::Kind::kStart) open.push_back(reader.name());
  }
}
