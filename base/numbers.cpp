#include "base/numbers.h"

#include "base/text.h"

#include <limits>

std::optional<long long> whole_number(std::string_view text) {
    text = trim_space(text);

    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;

    constexpr long long limit = std::numeric_limits<long long>::max();
    long long value = 0;
    while (!text.empty()) {
        const digit_at_start digit = decimal_digit_at(text);
        if (digit.length == 0)
            return std::nullopt;
        if (value > (limit - digit.value) / 10)
            return std::nullopt; // too large to be a sensible setting
        value = value * 10 + digit.value;
        text.remove_prefix(digit.length);
    }
    return negative ? -value : value;
}
