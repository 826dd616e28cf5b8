#include "docx/style_sheet_scan.h"

#include <array>
#include <cstdint>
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

bool IsNameEnd(char c) { return kNameEnds[static_cast<unsigned char>(c)]; }

// Whether the `size` bytes at `at` are an end tag's name as Word writes it: no blank, control byte,
// '/', '=' or quote among them (a name never holds one). Sixteen bytes at once where the processor
// has SSE2: a byte loop mispredicts its end once per name.
bool IsPlainEndName(std::string_view xml, std::size_t at, std::size_t size) {
  if (size == 0) return false;
#if defined(__SSE2__)
  if (size <= 16 && xml.size() - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xml.data() + at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x20)), bytes);  // 0x00-0x20
    auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i odd = _mm_or_si128(_mm_or_si128(low, is('/')), _mm_or_si128(is('='), _mm_or_si128(is('"'), is('\''))));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(odd));
    return (hits & ((1u << size) - 1)) == 0;
  }
#endif
  for (std::size_t i = at; i < at + size; ++i) {
    const unsigned char c = static_cast<unsigned char>(xml[i]);
    if (c <= 0x20 || c == '/' || c == '=' || c == '"' || c == '\'') return false;
  }
  return true;
}

bool HasText(std::string_view xml, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!IsSpace(xml[i])) return true;
  return false;
}

struct Attribute {
  std::string_view name, value;
};

// The attributes in xml[begin, end), the bytes of a start or empty tag between its name and its
// end; false when they are not name="value" pairs apart from each other.
bool ReadAttributes(std::string_view xml, std::size_t begin, std::size_t end, std::vector<Attribute>* out) {
  out->clear();
  std::size_t i = begin;
  for (;;) {
    while (i < end && IsSpace(xml[i])) ++i;
    if (i == end) return true;
    std::size_t name_begin = i;
    while (i < end && !IsNameEnd(xml[i])) ++i;
    if (i == name_begin) return false;
    std::string_view name = xml.substr(name_begin, i - name_begin);
    while (i < end && IsSpace(xml[i])) ++i;
    if (i == end || xml[i] != '=') return false;
    ++i;
    while (i < end && IsSpace(xml[i])) ++i;
    if (i == end || (xml[i] != '"' && xml[i] != '\'')) return false;
    std::size_t close = xml.find(xml[i], i + 1);
    if (close >= end) return false;
    out->push_back({name, xml.substr(i + 1, close - i - 1)});
    i = close + 1;
    if (i < end && !IsSpace(xml[i])) return false;
  }
}

// The value of the first attribute `name`, as the tree reader gives it; false when the value holds
// an entity or character reference or a line break, which the tree reader would convert.
bool AttributeValue(const std::vector<Attribute>& attributes, std::string_view name, std::string* value) {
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

// One tag as a scanner found it, by offsets into the part.
struct ScannedTag {
  enum Kind { kStart, kEnd, kEmpty } kind;
  std::size_t begin, end;  // its '<', and just past its '>'
  std::size_t name_begin;
  std::size_t name_size;   // of an end tag; the outline reads no other tag's name whole
};

// Builds the outline from the tags of a part in document order, and checks that they nest.
class OutlineBuilder {
 public:
  // `outline` starts empty.
  OutlineBuilder(std::string_view xml, StyleSheetOutline* outline) : xml_(xml), outline_(outline) {}

  std::size_t depth() const { return open_.size(); }

  // False for markup the outline does not take. Inline: it runs for every tag of the part.
  [[gnu::always_inline]] bool add(const ScannedTag& tag) {
    const std::size_t depth = open_.size();
    if (tag.kind == ScannedTag::kEnd) {
      if (depth == 0 || !closes(open_.back(), tag)) return false;
      open_.pop_back();
      if (depth == 2 && (in_style_ || in_defaults_)) {
        StyleSheetOutline::Range range{element_begin_, tag.end};
        if (in_style_) outline_->styles.back().markup = range;
        if (in_defaults_) outline_->defaults = range;
        in_style_ = in_defaults_ = false;
      }
      return true;
    }
    // Only the tags near the root are read; the rest are nested and no more.
    if (depth <= 2 && !addNearRoot(tag, depth)) return false;
    if (tag.kind == ScannedTag::kStart) open_.push_back(tag.name_begin);
    return true;
  }

  bool finish() const { return root_seen_ && open_.empty(); }

 private:
  [[gnu::noinline]] bool addNearRoot(const ScannedTag& tag, std::size_t depth) {
    const bool empty = tag.kind == ScannedTag::kEmpty;
    // The attributes of the tag once its name is known to be `name`.
    auto attributes = [&](std::string_view name) {
      return ReadAttributes(xml_, tag.name_begin + name.size(), empty ? tag.end - 2 : tag.end - 1, &attributes_);
    };
    if (depth == 0) {
      if (root_seen_ || !nameIs(tag.name_begin, "w:styles")) return false;
      root_seen_ = true;
    } else if (depth == 1 && nameIs(tag.name_begin, "w:style")) {
      StyleSheetOutline::Style style;
      style.type = "paragraph";
      std::string is_default;
      if (!attributes("w:style") || !AttributeValue(attributes_, "w:styleId", &style.id) ||
          !AttributeValue(attributes_, "w:type", &style.type) || !AttributeValue(attributes_, "w:default", &is_default))
        return false;
      style.is_default = !is_default.empty() && std::strchr("1tTyY", is_default[0]) != nullptr;
      outline_->styles.push_back(std::move(style));
      element_begin_ = tag.begin;
      if (empty) {
        outline_->styles.back().markup = {tag.begin, tag.end};
      } else {
        in_style_ = true;
        based_on_seen_ = false;
      }
    } else if (depth == 1 && nameIs(tag.name_begin, "w:docDefaults") && outline_->defaults.empty() && !in_defaults_) {
      element_begin_ = tag.begin;
      if (empty) {
        outline_->defaults = {tag.begin, tag.end};
      } else {
        in_defaults_ = true;
      }
    } else if (depth == 2 && in_style_ && !based_on_seen_ && nameIs(tag.name_begin, "w:basedOn")) {
      based_on_seen_ = true;
      if (!attributes("w:basedOn") || !AttributeValue(attributes_, "w:val", &outline_->styles.back().based_on))
        return false;
    }
    return true;
  }

  // Whether the name at `at` is `name`: its bytes, then a byte that ends a name.
  bool nameIs(std::size_t at, std::string_view name) const {
    return xml_.size() - at > name.size() && xml_.compare(at, name.size(), name) == 0 && IsNameEnd(xml_[at + name.size()]);
  }

  // Whether end tag `tag` closes the element whose name begins at `open`, compared in place: the
  // start tag's name is as long as the end tag's when the byte after it ends a name.
  bool closes(std::size_t open, const ScannedTag& tag) const {
    const char* a = xml_.data() + open;
    const char* b = xml_.data() + tag.name_begin;
#if defined(__SSE2__)
    if (tag.name_size <= 16 && xml_.size() - tag.name_begin >= 16) {  // `open` lies before
      const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
      const unsigned wanted = (1u << tag.name_size) - 1;
      return (same & wanted) == wanted && IsNameEnd(a[tag.name_size]);
    }
#endif
    for (std::size_t i = 0; i < tag.name_size; ++i)
      if (a[i] != b[i]) return false;
    return IsNameEnd(a[tag.name_size]);
  }

  std::string_view xml_;
  StyleSheetOutline* outline_;
  std::vector<std::size_t> open_;  // where the name of each open element begins
  std::vector<Attribute> attributes_;
  bool root_seen_ = false, in_style_ = false, based_on_seen_ = false, in_defaults_ = false;
  std::size_t element_begin_ = 0;
};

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

// The tags of a part one after the other, with the comments, processing instructions and character
// data between them passed over, each tag walked to its end (its quoted values may hold '>'): the
// reading for any markup the plain one below does not take.
class TagReader {
 public:
  TagReader(std::string_view xml, std::size_t from) : xml_(xml), pos_(from) {}

  enum class Kind { kStart, kEnd, kEmpty, kDone, kRefused };

  // The next tag; kDone at the end of the part. With `text_outside` given, says whether the bytes
  // before the tag held anything but blanks.
  Kind next(bool* text_outside) {
    if (text_outside) *text_outside = false;
    for (;;) {
      std::size_t at = pos_;
      if (at < xml_.size() && xml_[at] != '<') {  // Word writes its tags back to back: mostly none
        const void* lt = std::memchr(xml_.data() + pos_, '<', xml_.size() - pos_);
        at = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - xml_.data()) : xml_.size();
        if (text_outside) *text_outside = HasText(xml_, pos_, at);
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
  std::size_t nameBegin() const { return static_cast<std::size_t>(name_.data() - xml_.data()); }
  std::size_t tagBegin() const { return tag_begin_; }
  std::size_t position() const { return pos_; }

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
    while (i < size && !IsNameEnd(data[i])) ++i;
    if (i == name_begin) return Kind::kRefused;
    name_ = xml_.substr(name_begin, i - name_begin);
    const std::size_t name_end = i;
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
    const bool empty = data[i - 1] == '/' && i - 1 >= name_end;
    if (end_tag) {
      for (std::size_t k = name_end; k < i; ++k)
        if (!IsSpace(data[k])) return Kind::kRefused;  // an end tag has its name only
      return Kind::kEnd;
    }
    return empty ? Kind::kEmpty : Kind::kStart;
  }

  std::string_view xml_;
  std::size_t pos_ = 0, tag_begin_ = 0;
  std::string_view name_;
};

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

// Where the bytes '<', '>', '"' and '\'' lie among 64 bytes, a bit per byte.
struct ByteClasses {
  std::uint64_t less = 0, greater = 0, quote = 0, apostrophe = 0;
};

[[gnu::always_inline]] inline ByteClasses Classify(const char* p) {
  ByteClasses out;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
  // Written out four times over: a loop here is not unrolled, and its count costs as much as a step.
  auto sixteen = [&](int i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&](__m128i wanted) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))) << (16 * i);
    };
    out.less |= bits(lt);
    out.greater |= bits(gt);
    out.quote |= bits(dq);
    out.apostrophe |= bits(sq);
  };
  sixteen(0);
  sixteen(1);
  sixteen(2);
  sixteen(3);
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '<') out.less |= bit;
    if (p[i] == '>') out.greater |= bit;
    if (p[i] == '"') out.quote |= bit;
    if (p[i] == '\'') out.apostrophe |= bit;
  }
#endif
  return out;
}

// Each bit the parity of the set bits at and below it.
std::uint64_t PrefixParity(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// All ones when the top bit of `x` is set, else zero: a parity carried into the next 64 bytes.
std::uint64_t TopBitCarry(std::uint64_t x) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(x) >> 63); }

// The outline of a part written as Word writes its style sheet: from `from` on, tags with their
// values in double quotes, and no comment, processing instruction, character data section or quote
// between tags. Such a part is classified 64 bytes at a time, with no walk through any tag: the '<'
// and '>' outside quoted values are the bounds of its tags, and they must alternate. False for any
// other part, and for anything amiss, which the walk tag by tag then reads and judges.
bool OutlinePlainFrom(std::string_view xml, std::size_t from, StyleSheetOutline* outline) {
  OutlineBuilder builder(xml, outline);
  const char* const data = xml.data();
  const std::size_t size = xml.size();
  std::uint64_t quoted_before = 0, in_tag_before = 0;  // parities carried from the bytes before
  std::size_t tag_begin = 0, text_begin = from;
  bool in_tag = false;
  for (std::size_t base = from; base < size; base += 64) {
    char tail[64];
    const char* block = data + base;
    if (size - base < 64) {  // the last bytes, and zeros, which are nothing in particular
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, block, size - base);
      block = tail;
    }
    const ByteClasses classes = Classify(block);
    const std::uint64_t quoted = PrefixParity(classes.quote) ^ quoted_before;
    const std::uint64_t less = classes.less & ~quoted, greater = classes.greater & ~quoted;
    std::uint64_t bounds = less | greater;
    // Within a tag from its '<' up to, not including, its '>'.
    const std::uint64_t tagged = PrefixParity(bounds) ^ in_tag_before;
    quoted_before = TopBitCarry(quoted);
    in_tag_before = TopBitCarry(tagged);
    // A '<' within a tag or a '>' outside one, a quote between tags, an apostrophe in a tag outside
    // a value: not plain.
    if ((less & ~tagged) | (greater & tagged) | (classes.quote & ~tagged) | (classes.apostrophe & tagged & ~quoted))
      return false;
    for (; bounds; bounds &= bounds - 1) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(bounds));
      in_tag = !in_tag;
      if (in_tag) {
        tag_begin = at;
        continue;
      }
      const char first = data[tag_begin + 1];
      if (builder.depth() == 0 && HasText(xml, text_begin, tag_begin)) return false;
      text_begin = at + 1;
      ScannedTag tag{ScannedTag::kStart, tag_begin, at + 1, tag_begin + 1, 0};
      if (first == '/') {
        tag.kind = ScannedTag::kEnd;
        tag.name_begin = tag_begin + 2;
        tag.name_size = at - tag.name_begin;
        if (!IsPlainEndName(xml, tag.name_begin, tag.name_size)) return false;
      } else {
        if (IsNameEnd(first) || first == '!' || first == '?') return false;
        if (data[at - 1] == '/') tag.kind = ScannedTag::kEmpty;
      }
      if (!builder.add(tag)) return false;
    }
  }
  return !in_tag && !HasText(xml, text_begin, size) && builder.finish();
}

// Where the markup after a byte order mark begins, or npos for a part not in UTF-8, the one encoding
// the styles are read in on their own.
std::size_t MarkupBegin(std::string_view xml) {
  const std::size_t bom = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  return DeclaredUtf8(xml.substr(bom)) ? bom : std::string_view::npos;
}

}  // namespace

bool OutlinePlainStyleSheet(std::string_view xml, StyleSheetOutline* outline) {
  *outline = StyleSheetOutline{};
  std::size_t from = MarkupBegin(xml);
  if (from == std::string_view::npos) return false;
  // The declaration Word writes first is the one thing before the root this reading passes over.
  if (xml.substr(from).starts_with("<?xml")) {
    std::size_t end = xml.find("?>", from);
    if (end == std::string_view::npos) return false;
    from = end + 2;
  }
  return OutlinePlainFrom(xml, from, outline);
}

bool OutlineStyleSheetByTags(std::string_view xml, StyleSheetOutline* outline) {
  *outline = StyleSheetOutline{};
  // The ranges stay offsets into the whole part, byte order mark and all.
  const std::size_t from = MarkupBegin(xml);
  if (from == std::string_view::npos) return false;
  OutlineBuilder builder(xml, outline);
  TagReader reader(xml, from);
  for (;;) {
    bool text_outside = false;
    const bool at_root_level = builder.depth() == 0;
    TagReader::Kind kind = reader.next(at_root_level ? &text_outside : nullptr);
    if (text_outside && at_root_level) return false;
    if (kind == TagReader::Kind::kRefused) return false;
    if (kind == TagReader::Kind::kDone) return builder.finish();
    ScannedTag tag{ScannedTag::kStart, reader.tagBegin(), reader.position(), reader.nameBegin(), reader.name().size()};
    if (kind == TagReader::Kind::kEnd) tag.kind = ScannedTag::kEnd;
    if (kind == TagReader::Kind::kEmpty) tag.kind = ScannedTag::kEmpty;
    if (!builder.add(tag)) return false;
  }
}

bool OutlineStyleSheet(std::string_view xml, StyleSheetOutline* outline) {
  return OutlinePlainStyleSheet(xml, outline) || OutlineStyleSheetByTags(xml, outline);
}
