#pragma once
// The two-byte part of standard Shift_JIS: lead bytes 81..9F and E0..EF, trail bytes
// 40..FC. Generated from Python's shift_jis codec (scripts/gen_sjis_table.py).
#include <cstddef>

inline constexpr std::size_t sjis_lead_count = 0x1F + 0x10;
inline constexpr std::size_t sjis_trail_first = 0x40;
inline constexpr std::size_t sjis_trail_count = 0xFC - 0x40 + 1;

// The character of lead row r (0 for 81) and trail t - 40, or 0 when none.
extern const char16_t sjis_double_table[sjis_lead_count * sjis_trail_count];
