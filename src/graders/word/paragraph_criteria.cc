#include "graders/word/paragraph_criteria.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "common/text.h"
#include "docx/word_automation.h"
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

// Every known key with where it goes, in an open-addressed table built at compile time: the keys of
// every paragraph entry of a criteria file are looked up here, tens of thousands in a large one.
struct KnownKey {
  std::string_view name;
  int kind;  // 0 text, 1 integer, 2 points
  int index;
};
constexpr std::size_t kKnownCount = std::size(kTextKeys) + std::size(kIntKeys) + std::size(kPointKeys);
constexpr std::array<KnownKey, kKnownCount> kKnownKeys = [] {
  std::array<KnownKey, kKnownCount> keys{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::size(kTextKeys); ++i) keys[n++] = {kTextKeys[i], 0, static_cast<int>(i)};
  for (std::size_t i = 0; i < std::size(kIntKeys); ++i) keys[n++] = {kIntKeys[i], 1, static_cast<int>(i)};
  for (std::size_t i = 0; i < std::size(kPointKeys); ++i) keys[n++] = {kPointKeys[i], 2, static_cast<int>(i)};
  return keys;
}();

constexpr std::size_t kSlots = 128;  // a power of two, over twice the keys
constexpr std::size_t kLongestKey = 24;  // whole words: the buffer below is read eight bytes at a time
static_assert(kLongestKey % 8 == 0);

// A hash of a lower-case name taken eight bytes at a time, the bytes of each word in little-endian
// order whatever the machine's. At run time the name lies in a buffer padded with zeros to whole
// words, which are loaded whole where the order is native.
constexpr std::uint64_t KeyWord(const char* bytes, std::size_t n) {
  std::uint64_t word = 0;
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}
constexpr std::uint64_t KeyHash(const char* bytes, std::size_t size) {
  std::uint64_t h = size;
  for (std::size_t i = 0; i < size; i += 8) {
    h = (h ^ KeyWord(bytes + i, std::min<std::size_t>(8, size - i))) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h;
}
constexpr std::array<std::int8_t, kSlots> kKeySlots = [] {
  std::array<std::int8_t, kSlots> slots{};
  for (auto& slot : slots) slot = -1;
  for (std::size_t k = 0; k < kKnownCount; ++k) {
    std::size_t slot = KeyHash(kKnownKeys[k].name.data(), kKnownKeys[k].name.size()) % kSlots;
    while (slots[slot] >= 0) slot = (slot + 1) % kSlots;
    slots[slot] = static_cast<std::int8_t>(k);
  }
  return slots;
}();
static_assert([] {
  for (const KnownKey& key : kKnownKeys)
    if (key.name.size() > kLongestKey) return false;
  return true;
}());

// The known key a key of the file names without regard to ASCII case, as the snapshot compares
// names (a byte of a double-byte character never equals an ASCII letter); null when none.
const KnownKey* FindKnownKey(std::string_view key) {
  if (key.size() > kLongestKey) return nullptr;
  // Capitals made small eight bytes at a time, in a copy of the name padded with zeros to whole
  // words.
  char folded[kLongestKey] = {};
  std::memcpy(folded, key.data(), key.size());
  for (std::size_t i = 0; i < key.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, folded + i, 8);
    word = LowerAsciiWord(word);
    std::memcpy(folded + i, &word, 8);
  }
  const std::string_view name(folded, key.size());
  for (std::size_t slot = KeyHash(folded, key.size()) % kSlots; kKeySlots[slot] >= 0; slot = (slot + 1) % kSlots) {
    const KnownKey& known = kKnownKeys[static_cast<std::size_t>(kKeySlots[slot])];
    if (known.name == name) return &known;
  }
  return nullptr;
}

}  // namespace

ParagraphCriteria ReadParagraphCriteria(const IniSnapshot::Section& section) {
  ParagraphCriteria c;
  c.integers.fill(kWordAbsent);
  // The first line of a key counts, as with the section's lookups (which compare names in the same
  // way): a repeat changes nothing. Values are parsed as the profile reader parses them.
  std::array<bool, kKnownCount> seen{};
  section.forEachEntry([&](std::string_view key, std::string_view value) {
    const KnownKey* known = FindKnownKey(key);
    if (known == nullptr || std::exchange(seen[static_cast<std::size_t>(known - kKnownKeys.data())], true)) return;
    std::size_t i = static_cast<std::size_t>(known->index);
    if (known->kind == 0) {
      c.texts[i] = ShortTextOf(value);
    } else if (known->kind == 1) {
      c.integers[i] = ParseProfileInt(value, kWordAbsent);
    } else {
      c.points[i] = PointsOf(value);
    }
  });
  using T = ParagraphText;
  using I = ParagraphInt;
  auto text = [&](T k) { return !c.text(k).empty(); };
  auto integer = [&](I k) { return c.integer(k) != kWordAbsent; };
  unsigned& m = c.font_members;
  if (text(T::kSize)) m |= kWordFontSize;
  if (text(T::kKerning)) m |= kWordFontKerning;
  if (text(T::kSpacing)) m |= kWordFontSpacing;
  if (text(T::kFontname)) m |= kWordFontName;
  if (text(T::kColor)) m |= kWordFontColor;
  if (integer(I::kEmboss)) m |= kWordFontEmboss;
  if (integer(I::kScaling)) m |= kWordFontScaling;
  if (integer(I::kUnderline)) m |= kWordFontUnderline;
  if (integer(I::kTexture) || integer(I::kTextureBgp) || integer(I::kTextureFgp)) m |= kWordFontShading;
  if (integer(I::kBold)) m |= kWordFontBold;
  if (integer(I::kItalic)) m |= kWordFontItalic;
  return c;
}
