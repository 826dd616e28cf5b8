#include "graders/word/paragraph_criteria.h"

#include <cstddef>

#include "graders/word/word_grading.h"

namespace {

constexpr const char* kTextKeys[] = {"size",        "fontname", "color",   "leftindent",      "rightindent",
                                     "linespace",   "spaceafter", "spacebefore", "kerning",   "spacing",
                                     "firstlineindent", "token", "pwidth", "pheight",        "pbrightless"};
constexpr const char* kIntKeys[] = {"alignment", "italic",    "bold",        "texture", "texture_bgp",
                                    "texture_fgp", "scaling", "underline",   "picture", "itemindex",
                                    "tokennumber", "emboss",  "wcount"};
constexpr const char* kPointKeys[] = {
    "score_size",       "score_kerning",     "score_spacing",    "score_fontname",    "score_emboss",
    "score_color",      "score_leftindent",  "score_rightindent", "score_alignment",  "score_spaceafter",
    "score_linespace",  "score_firstlineindent", "score_wcount", "score_scaling",     "score_underline",
    "score_texture",    "score_texture_bgp", "score_texture_fgp", "score_bold",       "score_italic",
    "score_tokennumber", "score_itenindex",  "score_pheight"};
static_assert(std::size(kTextKeys) == static_cast<std::size_t>(ParagraphText::kCount));
static_assert(std::size(kIntKeys) == static_cast<std::size_t>(ParagraphInt::kCount));
static_assert(std::size(kPointKeys) == static_cast<std::size_t>(ParagraphPoints::kCount));

// Whether a key of the file names `known` (lower-case ASCII) without regard to ASCII case, as the
// snapshot compares names. A byte of a double-byte character never equals an ASCII letter.
bool NamesKey(std::string_view key, const char* known) {
  std::size_t i = 0;
  for (; i < key.size() && known[i] != '\0'; ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != known[i]) return false;
  }
  return i == key.size() && known[i] == '\0';
}

template <std::size_t N>
int IndexOf(std::string_view key, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (NamesKey(key, names[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace

ParagraphCriteria ReadParagraphCriteria(const IniSnapshot::Section& section) {
  ParagraphCriteria c;
  c.integers.fill(kWordAbsent);
  // Each key present is read through the section, which answers with the first line of a repeated
  // key (and parses as the profile reader does), so a repeat changes nothing.
  section.forEachEntry([&](std::string_view key, std::string_view) {
    if (int i = IndexOf(key, kTextKeys); i >= 0) {
      c.texts[static_cast<std::size_t>(i)] = ReadShortText(section, key);
    } else if (int n = IndexOf(key, kIntKeys); n >= 0) {
      c.integers[static_cast<std::size_t>(n)] = section.readIntOr(key, kWordAbsent);
    } else if (int p = IndexOf(key, kPointKeys); p >= 0) {
      c.points[static_cast<std::size_t>(p)] = ReadPoints(section, key);
    }
  });
  return c;
}
