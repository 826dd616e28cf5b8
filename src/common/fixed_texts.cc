#include "common/fixed_texts.h"

#include <array>

#include "common/text.h"

namespace {

constexpr const char* kUtf8Texts[] = {
#define FIXED_TEXT(id, utf8) utf8,
#include "common/fixed_texts.inc"
#undef FIXED_TEXT
};

}  // namespace

const char* FixedTextUtf8(TextId id) { return kUtf8Texts[static_cast<int>(id)]; }

const std::string& FixedText(TextId id) {
  // Converted once; the table is constant afterwards.
  static const std::array<std::string, static_cast<size_t>(TextId::kCount)> gbk = [] {
    std::array<std::string, static_cast<size_t>(TextId::kCount)> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = Utf8ToGbk(kUtf8Texts[i]);
    return texts;
  }();
  return gbk[static_cast<int>(id)];
}
