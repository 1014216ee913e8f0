#pragma once
#include <string>
#include <string_view>

// text without the white space at both ends: the ASCII controls and space and the
// Unicode spaces, the full-width space U+3000 above all, as a seller may type them
// into a setting field or a spreadsheet cell.
std::string_view trim_space(std::string_view text);

// The ASCII digits of text, in order, everything else left out: a price or a count as a
// page shows it ("¥1,200", "いいね! 3").
std::string digits_of(std::string_view text);
