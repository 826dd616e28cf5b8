/*
 * Checks that every fixed text's GBK form converts back to its UTF-8 table entry, and compares one
 * text with a direct conversion.
 */
#include "common/fixed_texts.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/code_page.h"

TEST(FixedTexts, AreGbkConversionsOfTheTable) {
  EXPECT_EQ(FixedText(TextId::kRelatedFileMissing), Utf8ToGbk("相关文件不存在"));
  EXPECT_EQ(GbkToUtf8(FixedText(TextId::kCannotStartWord)), FixedTextUtf8(TextId::kCannotStartWord));
  for (int i = 0; i < static_cast<int>(TextId::kCount); ++i)
    EXPECT_EQ(GbkToUtf8(FixedText(static_cast<TextId>(i))), FixedTextUtf8(static_cast<TextId>(i))) << i;
}
