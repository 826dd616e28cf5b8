#include "common/fixed_texts.h"

#include <array>

namespace {

constexpr const char* kUtf8Texts[] = {
#define FIXED_TEXT(id, utf8) utf8,
#include "common/fixed_texts.inc"
#undef FIXED_TEXT
};

// The same table converted to GBK when the program is built (cmake/gbk_table.py).
constexpr const char* kGbkTexts[] = {
#define FIXED_TEXT(id, gbk) gbk,
#include "fixed_texts_gbk.inc"
#undef FIXED_TEXT
};
static_assert(std::size(kGbkTexts) == std::size(kUtf8Texts));

}  // namespace

const char* FixedTextUtf8(TextId id) { return kUtf8Texts[static_cast<int>(id)]; }

const std::string& FixedText(TextId id) {
  // Made into strings once; the table is constant afterwards.
  static const std::array<std::string, static_cast<size_t>(TextId::kCount)> gbk = [] {
    std::array<std::string, static_cast<size_t>(TextId::kCount)> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = kGbkTexts[i];
    return texts;
  }();
  return gbk[static_cast<int>(id)];
}
