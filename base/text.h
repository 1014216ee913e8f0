#pragma once
#include <string>
#include <string_view>

// text without the white space at both ends: the ASCII controls and space and the
// Unicode spaces, the full-width space U+3000 above all, as a seller may type them
// into a setting field or a spreadsheet cell.
std::string_view trim_space(std::string_view text);
// trim_space's text as a string of its own.
std::string trimmed(std::string_view text);

// The decimal digit at the start of text, ASCII or full-width (U+FF10..U+FF19), and its
// length in bytes; length 0 when text starts with no digit.
struct digit_at_start {
    int value = 0;
    std::size_t length = 0;
};
digit_at_start decimal_digit_at(std::string_view text);

// The decimal digits of text as ASCII digits, in order, everything else left out: a price
// or a count as a page shows it ("¥1,200", "￥１，２００", "いいね! 3").
std::string digits_of(std::string_view text);
