#pragma once
// The two text encodings of the tool's files, between file bytes and UTF-8 text.
//
// Shift_JIS is the form Windows and its spreadsheets write, code page 932: ASCII at
// 00..7F, half-width katakana at A1..DF, the JIS X 0208 repertoire and the NEC and IBM
// extensions (circled digits, Roman numerals, variant kanji) in two bytes, read exactly
// as Python's cp932 codec reads them. So 81 60 is FULLWIDTH TILDE, 81 7C FULLWIDTH
// HYPHEN-MINUS; the JIS forms WAVE DASH and MINUS SIGN are written as those bytes too.
// A character with two codes (NEC-selected ED..EE beside IBM FA..FC) reads from both
// and is written as Windows writes it, the IBM code: U+9AD9 as FB FC. YEN SIGN and
// OVERLINE encode to 5C and 7E, which decode as ASCII. No OS code page or conversion
// library is used: their tables differ.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class text_encoding { shift_jis, utf8 };

// What to do with a character the encoding cannot hold: put the GETA MARK U+3013 in its
// place (the builder's titles, which keep the rest of their text) or fail and name it
// (the rewrite, which must keep every character). Malformed UTF-8 is dropped by the
// first.
enum class unencodable { replace, fail };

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

// Bytes written a piece at a time into room made ahead, not byte by checked byte, and
// never filled before they are written: the reader's record, kept from record to record,
// and the writer's whole file.
struct text_buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;

    // Room for n more bytes after size: where they go.
    char* room(std::size_t n) {
        if (capacity - size < n)
            grow(n);
        return bytes.get() + size;
    }
    void grow(std::size_t n);
    void append(std::string_view text);
    void push_back(char c) {
        *room(1) = c;
        ++size;
    }
    std::string_view text() const { return {bytes.get(), size}; }
};

// Where a run of CSV text ends, for a reader that decodes as it scans: at a quote inside a
// quoted field, at a comma, CR or LF outside one. Those bytes are ASCII, never part of a
// character in either encoding.
enum class run_end { quote, comma_or_line_end };

struct decoded_run {
    std::size_t end = 0; // offset of the byte that ended the run, or the size of the bytes
    bool ok = true;      // false: end is the first byte not readable
};

// Takes UTF-8 bytes from their start up to the run's end, checked, appending them to out;
// on failure, what came before the byte not readable is appended. (Shift_JIS runs are
// decoded by the loops of sjis_decode.h, which the CSV reader inlines.)
decoded_run append_utf8_run(text_buffer& out, std::string_view bytes, run_end end);

decoded_text decode_text(std::string_view bytes, text_encoding encoding = text_encoding::shift_jis);
encoded_text encode_text(std::string_view utf8, unencodable mode,
                         text_encoding encoding = text_encoding::shift_jis);
// encode_text appending to out. False when mode is fail and a character cannot be
// encoded: bad_char names it, and out is as it was.
bool append_encoded(std::string& out, std::string_view utf8, unencodable mode,
                    text_encoding encoding, std::string& bad_char);
// encode_text writing at out, which has room for utf8.size() bytes: no more are needed,
// since neither encoding takes more bytes than UTF-8 for a character. Returns the end of
// what it wrote, or nullptr when mode is fail and a character cannot be encoded
// (bad_char names it).
char* put_text_encoded(char* out, std::string_view utf8, unencodable mode, text_encoding encoding,
                       std::string& bad_char);
