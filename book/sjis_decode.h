#pragma once
// The Shift_JIS reader's inner loops, for the codec and the CSV reader, which inlines them
// into its scan of a record's fields: a book's fields are short, and a call apiece would
// cost as much as decoding them.
#include "book/sjis_table.h"
#include "book/text_codec.h"
#include "book/word_scan.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

// A character's UTF-8 bytes in the low three bytes, in order, and their count in the high
// one; 0 for none.
using packed_utf8 = std::uint32_t;

// Writes the packed character at out (four bytes, the last of them spare); returns the
// byte after it.
inline char* put_packed(char* out, packed_utf8 packed) {
    if constexpr (word_scan) {
        std::memcpy(out, &packed, sizeof packed);
    } else {
        out[0] = static_cast<char>(packed & 0xFF);
        out[1] = static_cast<char>(packed >> 8 & 0xFF);
        out[2] = static_cast<char>(packed >> 16 & 0xFF);
    }
    return out + (packed >> 24);
}

// The bytes a decoding stops at: none (a whole text), a quote (a CSV field's quoted
// run) or a comma or line end (an unquoted one).
enum class stop_at { nothing, quote, comma_or_line_end };

constexpr bool stops(unsigned char b, stop_at at) {
    return at == stop_at::quote               ? b == '"'
           : at == stop_at::comma_or_line_end ? b == ',' || b == '\r' || b == '\n'
                                              : false;
}

// Every Shift_JIS character as packed UTF-8: the pairs, a row of 256 trails per lead,
// then each byte alone once for each stop_at (see the builder).
inline constexpr std::size_t pair_entries = sjis_lead_count * 256;
constexpr std::size_t singles_of(stop_at at) {
    return pair_entries + 256 * static_cast<std::size_t>(at);
}
using sjis_decode_table = std::array<packed_utf8, pair_entries + 3 * 256>;

// The table, built on first use.
const sjis_decode_table& sjis_decode_table_ref();

inline std::uint64_t stop_bytes(std::uint64_t word, stop_at at) {
    return at == stop_at::quote ? bytes_equal(word, '"')
           : at == stop_at::comma_or_line_end
               ? bytes_equal(word, ',') | bytes_equal(word, '\r') | bytes_equal(word, '\n')
               : 0;
}

// Copies the ASCII at the start of text to out, up to its first stop or other byte,
// eight bytes at a time as it finds them; returns how many it copied. A word's bytes
// past the run go into room the next write takes.
template <stop_at at> std::size_t copy_ascii(text_buffer& out, std::string_view text) {
    const std::size_t start = out.size;
    std::size_t i = 0;
    if constexpr (word_scan)
        for (; i + 8 <= text.size(); i += 8) {
            const std::uint64_t word = load_word(text.data() + i);
            out.size = start + i;
            std::memcpy(out.room(sizeof word), &word, sizeof word);
            if (const std::uint64_t end = (word & high_bits) | stop_bytes(word, at); end != 0) {
                i += first_byte_of(end);
                out.size = start + i;
                return i;
            }
        }
    for (out.size = start + i; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80 || stops(b, at))
            break;
        out.push_back(text[i]);
    }
    return i;
}

// Decodes characters from i straight into out, in room made a block at a time. Stops at
// the end of text, at a stop or at a byte that cannot be read; returns where.
template <stop_at at>
std::size_t decode_characters(text_buffer& out, std::string_view text, std::size_t i) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const sjis_decode_table& table = sjis_decode_table_ref();
    constexpr std::size_t singles = singles_of(at);
    constexpr std::size_t block = 1024;
    char* put = out.room(block);
    char* limit = put + block - sizeof(packed_utf8);
    while (i < n) {
        if (put > limit) {
            out.size = static_cast<std::size_t>(put - out.bytes.get());
            put = out.room(block);
            limit = put + block - sizeof(packed_utf8);
        }
        const unsigned char b = bytes[i];
        packed_utf8 c = 0;
        if (const unsigned row = sjis_row_of(b); row < sjis_lead_count) {
            c = i + 1 < n ? table[row << 8 | bytes[i + 1]] : 0;
            if (c == 0)
                break;
            i += 2;
        } else {
            c = table[singles + b];
            if (c == 0)
                break;
            ++i;
        }
        put = put_packed(put, c);
    }
    out.size = static_cast<std::size_t>(put - out.bytes.get());
    return i;
}

// Decodes text up to its first stop or its end. ASCII goes straight to out, found eight
// bytes at a time; from the first other byte, character by character.
template <stop_at at> decoded_run append_sjis(text_buffer& out, std::string_view text) {
    const std::size_t ascii = copy_ascii<at>(out, text);
    const std::size_t end =
        ascii == text.size() || stops(static_cast<unsigned char>(text[ascii]), at)
            ? ascii
            : decode_characters<at>(out, text, ascii);
    return {.end = end,
            .ok = end == text.size() || stops(static_cast<unsigned char>(text[end]), at)};
}
