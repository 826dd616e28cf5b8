#include "docx/style_sheet_scan.h"

#include <cstring>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The tags of a part one after the other, with the comments, processing instructions and character
// data between them passed over.
class TagReader {
 public:
  TagReader(std::string_view xml, std::size_t from) : xml_(xml), pos_(from) {}

  enum class Kind { kStart, kEnd, kEmpty, kDone, kRefused };
  struct Attribute {
    std::string_view name, value;
  };

  // The next tag; kDone at the end of the part. `text_outside` says whether the bytes before it
  // held anything but blanks.
  Kind next(bool* text_outside) {
    *text_outside = false;
    for (;;) {
      const void* lt = std::memchr(xml_.data() + pos_, '<', xml_.size() - pos_);
      std::size_t at = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - xml_.data()) : xml_.size();
      for (std::size_t i = pos_; i < at && !*text_outside; ++i) *text_outside = !IsSpace(xml_[i]);
      if (at == xml_.size()) return Kind::kDone;
      tag_begin_ = at;
      std::string_view rest = xml_.substr(at);
      if (rest.starts_with("<?")) {
        if (!skipPast(at, "?>")) return Kind::kRefused;
      } else if (rest.starts_with("<!--")) {
        if (!skipPast(at + 4, "-->")) return Kind::kRefused;
      } else if (rest.starts_with("<![CDATA[")) {
        if (!skipPast(at, "]]>")) return Kind::kRefused;
        *text_outside = true;
      } else if (rest.starts_with("<!")) {
        return Kind::kRefused;  // a document type declaration
      } else {
        return tag(at);
      }
    }
  }

  std::string_view name() const { return name_; }
  const std::vector<Attribute>& attributes() const { return attributes_; }
  std::size_t tagBegin() const { return tag_begin_; }
  std::size_t position() const { return pos_; }

 private:
  bool skipPast(std::size_t from, std::string_view end) {
    std::size_t found = xml_.find(end, from);
    if (found == std::string_view::npos) return false;
    pos_ = found + end.size();
    return true;
  }

  static bool NameChar(char c) { return !IsSpace(c) && c != '/' && c != '>' && c != '=' && c != '<'; }

  Kind tag(std::size_t at) {
    std::size_t i = at + 1;
    const bool end_tag = i < xml_.size() && xml_[i] == '/';
    if (end_tag) ++i;
    std::size_t name_begin = i;
    while (i < xml_.size() && NameChar(xml_[i]) && xml_[i] != '"' && xml_[i] != '\'') ++i;
    if (i == name_begin) return Kind::kRefused;
    name_ = xml_.substr(name_begin, i - name_begin);
    attributes_.clear();
    for (;;) {
      while (i < xml_.size() && IsSpace(xml_[i])) ++i;
      if (i >= xml_.size()) return Kind::kRefused;
      if (xml_[i] == '>') {
        pos_ = i + 1;
        return end_tag ? Kind::kEnd : Kind::kStart;
      }
      if (end_tag) return Kind::kRefused;
      if (xml_[i] == '/') {
        if (i + 1 >= xml_.size() || xml_[i + 1] != '>') return Kind::kRefused;
        pos_ = i + 2;
        return Kind::kEmpty;
      }
      std::size_t attr_begin = i;
      while (i < xml_.size() && NameChar(xml_[i]) && xml_[i] != '"' && xml_[i] != '\'') ++i;
      if (i == attr_begin) return Kind::kRefused;
      std::string_view attr = xml_.substr(attr_begin, i - attr_begin);
      while (i < xml_.size() && IsSpace(xml_[i])) ++i;
      if (i >= xml_.size() || xml_[i] != '=') return Kind::kRefused;
      ++i;
      while (i < xml_.size() && IsSpace(xml_[i])) ++i;
      if (i >= xml_.size() || (xml_[i] != '"' && xml_[i] != '\'')) return Kind::kRefused;
      const char quote = xml_[i++];
      std::size_t close = xml_.find(quote, i);
      if (close == std::string_view::npos) return Kind::kRefused;
      std::string_view value = xml_.substr(i, close - i);
      if (value.find('<') != std::string_view::npos) return Kind::kRefused;
      attributes_.push_back({attr, value});
      i = close + 1;
      // Attributes are apart from each other by blanks.
      if (i < xml_.size() && !IsSpace(xml_[i]) && xml_[i] != '/' && xml_[i] != '>') return Kind::kRefused;
    }
  }

  std::string_view xml_;
  std::size_t pos_ = 0, tag_begin_ = 0;
  std::string_view name_;
  std::vector<Attribute> attributes_;
};

// The value of the first attribute `name`, as the tree reader gives it; false when the value holds
// an entity or character reference or a line break, which the tree reader would convert.
bool AttributeValue(const std::vector<TagReader::Attribute>& attributes, std::string_view name,
                    std::string* value, bool* present = nullptr) {
  for (const auto& a : attributes) {
    if (a.name != name) continue;
    if (a.value.find_first_of("&\t\n\r") != std::string_view::npos) return false;
    value->assign(a.value);
    if (present) *present = true;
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
  bool root_seen = false, in_style = false, based_on_seen = false, in_defaults = false;
  std::size_t element_begin = 0;
  for (;;) {
    bool text_outside = false;
    TagReader::Kind kind = reader.next(&text_outside);
    if (text_outside && open.empty()) return false;
    if (kind == TagReader::Kind::kRefused) return false;
    if (kind == TagReader::Kind::kDone) return root_seen && open.empty();
    const std::size_t depth = open.size();
    if (kind == TagReader::Kind::kEnd) {
      if (open.empty() || open.back() != reader.name()) return false;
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
      const auto& attributes = reader.attributes();
      if (!AttributeValue(attributes, "w:styleId", &style.id) || !AttributeValue(attributes, "w:type", &style.type) ||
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
      if (!AttributeValue(reader.attributes(), "w:val", &outline->styles.back().based_on)) return false;
    }
    if (kind == TagReader::Kind::kStart) open.push_back(reader.name());
  }
}
