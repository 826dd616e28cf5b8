// The criteria of one paragraph entry (section [p<i>]) as a record: every expected value and the
// points of every check, read once from the keys the section holds, so that the paragraph walk
// compares values instead of looking keys up.
#pragma once

#include <array>
#include <string_view>

#include "common/ini_file.h"

// Expected texts, cut to 19 bytes; empty when absent (the check does not run).
enum class ParagraphText {
  kSize, kFontname, kColor, kLeftindent, kRightindent, kLinespace, kSpaceafter, kSpacebefore, kKerning,
  kSpacing, kFirstlineindent, kToken, kPwidth, kPheight, kPbrightless, kCount
};
// Expected integers; kWordAbsent when absent.
enum class ParagraphInt {
  kAlignment, kItalic, kBold, kTexture, kTextureBgp, kTextureFgp, kScaling, kUnderline, kPicture,
  kItemindex, kTokennumber, kEmboss, kWcount, kCount
};
// Points of the checks; 0 when absent.
enum class ParagraphPoints {
  kSize, kKerning, kSpacing, kFontname, kEmboss, kColor, kLeftindent, kRightindent, kAlignment, kSpaceafter,
  kLinespace, kFirstlineindent, kWcount, kScaling, kUnderline, kTexture, kTextureBgp, kTextureFgp, kBold,
  kItalic, kTokennumber, kItenindex, kPheight, kCount
};

struct ParagraphCriteria {
  std::array<std::string_view, static_cast<int>(ParagraphText::kCount)> texts{};
  std::array<int, static_cast<int>(ParagraphInt::kCount)> integers{};
  std::array<double, static_cast<int>(ParagraphPoints::kCount)> points{};
  // The members of the paragraph's Font that the checks compare (WordFontMember bits).
  unsigned font_members = 0;

  std::string_view text(ParagraphText k) const { return texts[static_cast<int>(k)]; }
  int integer(ParagraphInt k) const { return integers[static_cast<int>(k)]; }
  double pointsOf(ParagraphPoints k) const { return points[static_cast<int>(k)]; }
};

// Reads the record of `section` (absent keys as stated above). The views point into the snapshot.
ParagraphCriteria ReadParagraphCriteria(const IniSnapshot::Section& section);
