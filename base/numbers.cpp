#include "base/numbers.h"

#include "base/text.h"

#include <limits>

namespace {

// The digit at the start of text (ASCII, or U+FF10..U+FF19) and its byte length.
std::optional<std::pair<int, size_t>> digit_at(std::string_view text) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return std::pair{text[0] - '0', size_t{1}};
    if (text.size() >= 3 && text.substr(0, 2) == "\xef\xbc") {
        auto last = static_cast<unsigned char>(text[2]);
        if (last >= 0x90 && last <= 0x99)
            return std::pair{last - 0x90, size_t{3}};
    }
    return std::nullopt;
}

} // namespace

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
        auto digit = digit_at(text);
        if (!digit)
            return std::nullopt;
        if (value > (limit - digit->first) / 10)
            return std::nullopt; // too large to be a sensible setting
        value = value * 10 + digit->first;
        text.remove_prefix(digit->second);
    }
    return negative ? -value : value;
}
