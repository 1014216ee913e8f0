#pragma once
#include <string_view>

// text without the white space at both ends: the ASCII controls and space and the
// Unicode spaces, the full-width space U+3000 above all, as a seller may type them
// into a setting field or a spreadsheet cell.
std::string_view trim_space(std::string_view text);
