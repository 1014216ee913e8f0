#pragma once
// The two text encodings of the tool's files, between file bytes and UTF-8 text.
//
// Shift_JIS is its standard form: ASCII at 00..7F, half-width katakana at A1..DF and
// the JIS X 0208 repertoire in two bytes, exactly as Python's shift_jis codec has it.
// It is not Windows code page 932: characters only that code page has (FULLWIDTH
// TILDE, FULLWIDTH HYPHEN-MINUS, circled digits...) are neither encoded nor decoded,
// and 81 60 is WAVE DASH. YEN SIGN and OVERLINE encode to 5C and 7E, which decode as
// ASCII. No OS code page or conversion library is used: their tables differ.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class text_encoding { shift_jis, utf8 };

// What to do with a character the encoding cannot hold: drop it (the builder's plain
// lines) or fail and name it (the rewrite, which must keep every character).
enum class unencodable { drop, fail };

struct decoded_text {
    bool ok = false;
    std::string text;           // UTF-8; on failure, what was decoded before bad_offset
    std::size_t bad_offset = 0; // on failure, the offset of the first byte not readable
};

struct encoded_text {
    bool ok = false;
    std::string bytes;    // on failure in fail mode, empty
    std::string bad_char; // on failure, the first character not encodable, as UTF-8
};

// Appends the decoded bytes to out. On failure returns the offset of the first byte
// not readable, with what came before it appended.
std::optional<std::size_t> append_decoded(std::string& out, std::string_view bytes,
                                          text_encoding encoding);

decoded_text decode_text(std::string_view bytes, text_encoding encoding = text_encoding::shift_jis);
encoded_text encode_text(std::string_view utf8, unencodable mode,
                         text_encoding encoding = text_encoding::shift_jis);
