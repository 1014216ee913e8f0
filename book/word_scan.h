#pragma once
// Text scanned eight bytes at a time, as one word in the machine's byte order, for the
// CSV writer and the codec: which bytes are ASCII, where a given byte stands.
// A machine that is not little-endian takes the bytes one by one (word_scan false).
#include <bit>
#include <cstdint>
#include <cstring>

inline constexpr bool word_scan = std::endian::native == std::endian::little;
inline constexpr std::uint64_t byte_ones = 0x0101010101010101u;
inline constexpr std::uint64_t high_bits = 0x8080808080808080u;

inline std::uint64_t load_word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of each byte of word that equals c. Exact for the lowest such byte and
// for whether there is one (a byte above a match may show as one too).
inline std::uint64_t bytes_equal(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (byte_ones * static_cast<unsigned char>(c));
    return (x - byte_ones) & ~x & high_bits;
}

// The index of the lowest byte whose high bit mask shows.
inline unsigned first_byte_of(std::uint64_t mask) {
    return static_cast<unsigned>(std::countr_zero(mask)) / 8;
}
