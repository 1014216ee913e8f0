#pragma once
// Shift_JIS as Windows writes it, code page 932, generated from Python's cp932 codec
// (scripts/gen_sjis_table.py): lead bytes 81..9F and E0..FC, trail bytes 40..FC.
#include <cstddef>

inline constexpr std::size_t sjis_lead_count = 0x1F + 0x1D;
inline constexpr std::size_t sjis_trail_first = 0x40;
inline constexpr std::size_t sjis_trail_count = 0xFC - 0x40 + 1;

// Row of a two-byte lead in sjis_double_table: the leads 81..9F and E0..FC, which XOR 20
// turns into the one range A1..DC, so that a decoder's loop tells a lead without a
// branch. sjis_lead_count or more when the byte leads no pair.
constexpr unsigned sjis_row_of(unsigned char b) {
    return static_cast<unsigned char>(b ^ 0x20) - 0xA1u;
}

// The same as a signed row, -1 when the byte leads no pair.
constexpr int sjis_lead_row(unsigned char lead) {
    const unsigned row = sjis_row_of(lead);
    return row < sjis_lead_count ? static_cast<int>(row) : -1;
}

// The character of each byte 80..FF alone, or 0 where the byte leads a pair or is none.
extern const char16_t sjis_single_table[0x80];
// The character of lead row r (0 for 81, 1F for E0) and trail t - 40, or 0 when none.
extern const char16_t sjis_double_table[sjis_lead_count * sjis_trail_count];

// A character written as the code of another one: JIS X 0208's forms of the
// characters code page 932 maps elsewhere (U+301C WAVE DASH as 81 60, U+FF5E).
struct sjis_extra_code {
    char16_t code_point;
    unsigned short code;
};
inline constexpr std::size_t sjis_encode_only_count = 6;
extern const sjis_extra_code sjis_encode_only[sjis_encode_only_count];
