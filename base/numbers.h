#pragma once
#include <optional>
#include <string_view>

// A setting field read as a whole number: optional sign, then decimal digits (ASCII
// or full-width), with white space around it ignored (trim_space). Anything
// else, the empty text included, is not a whole number.
std::optional<long long> whole_number(std::string_view text);
