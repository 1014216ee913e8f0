/*
 * Trims white space and extracts decimal digits from UTF-8 text, working on bytes without decoding
 * whole characters. trim_space asks space_at_start and space_at_end for the length of one space at
 * a time and cuts it off until they return 0. digits_of walks the text in the same way with
 * decimal_digit_at.
 */
#include "base/text.h"

#include <algorithm>
#include <array>

namespace {

// Each entry is two or three bytes long, the only lengths the two search functions try; a longer
// entry would never match.
constexpr std::array<std::string_view, 19> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool is_ascii_space(char c) {
    return (c >= '\t' && c <= '\r') || (c >= '\x1C' && c <= ' ');
}

bool is_wide_space(std::string_view bytes) {
    return std::find(wide_spaces.begin(), wide_spaces.end(), bytes) != wide_spaces.end();
}

// Length of the white space character at the start of t; 0 when there is none.
std::size_t space_at_start(std::string_view t) {
    if (t.empty())
        return 0;
    if (is_ascii_space(t.front()))
        return 1;
    if (static_cast<unsigned char>(t.front()) < 0xC2) // no wide space starts so
        return 0;
    for (std::size_t n : {2, 3})
        if (t.size() >= n && is_wide_space(t.substr(0, n)))
            return n;
    return 0;
}

// Length of the white space character at the end of t; 0 when there is none.
std::size_t space_at_end(std::string_view t) {
    if (t.empty())
        return 0;
    if (is_ascii_space(t.back()))
        return 1;
    if (static_cast<unsigned char>(t.back()) < 0x80) // every wide space ends in 80..BF
        return 0;
    // A two-byte entry begins with a lead byte, so in valid UTF-8 it cannot match the tail of a
    // three-byte character.
    for (std::size_t n : {2, 3})
        if (t.size() >= n && is_wide_space(t.substr(t.size() - n)))
            return n;
    return 0;
}

} // namespace

// The result is a view into the caller's text and lives no longer than that text. Text of nothing
// but white space gives an empty view.
std::string_view trim_space(std::string_view t) {
    while (std::size_t n = space_at_start(t))
        t.remove_prefix(n);
    while (std::size_t n = space_at_end(t))
        t.remove_suffix(n);
    return t;
}

std::string trimmed(std::string_view text) {
    return std::string(trim_space(text));
}

digit_at_start decimal_digit_at(std::string_view text) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return {text[0] - '0', 1};
    if (text.size() >= 3 && text.substr(0, 2) == "\xef\xbc") {
        // The third byte carries the digit: a full-width 3 ends in 0x93, and 0x93 - 0x90 gives 3.
        // The full-width comma shares the first two bytes but ends in 0x8C, so it is no digit.
        const auto last = static_cast<unsigned char>(text[2]);
        if (last >= 0x90 && last <= 0x99)
            return {last - 0x90, 3};
    }
    return {};
}

std::string digits_of(std::string_view text) {
    std::string digits;
    while (!text.empty()) {
        const digit_at_start digit = decimal_digit_at(text);
        if (digit.length > 0)
            digits += static_cast<char>('0' + digit.value);
        // Moves on by at least one byte, or the loop would never end on a non-digit. Stepping
        // through a longer character bytewise is harmless, since no digit starts with a
        // continuation byte.
        text.remove_prefix(std::max<std::size_t>(digit.length, 1));
    }
    return digits;
}
