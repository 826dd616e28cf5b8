// Chinese numerals of the [DBNum1], [DBNum2] and [DBNum3] format tags in a zh-CN locale: lower-case
// numerals (一百二十三), financial numerals (壹佰贰拾叁) and full-width digits with units (１百２十３).
#pragma once

#include <string>
#include <string_view>

// A whole number given as ASCII digits (no sign), read with units (十, 百, 千, 万, 亿).
std::string ChineseNumber(std::string_view digits, int style);

// ASCII digits written one by one in the numerals of `style` (decimals, years).
std::string ChineseDigits(std::string_view digits, int style);

// Every run of ASCII digits in `text` in the numerals of `style`: runs after a "." digit by digit,
// others as whole numbers.
std::string ChineseNumeralsIn(std::string_view text, int style);
