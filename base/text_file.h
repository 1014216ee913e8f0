#pragma once
// Reading a small file whole, and the UTF-8 rule every text file the seller edits is held
// to (the settings file, the page settings file): one reader and one check, so that no
// two readers take a different text for valid.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The whole file, or nothing when it cannot be read, is no plain file or is larger than
// max_bytes (too_large then set): a folder or a pipe in its place is a failed read, never
// a huge allocation or a wait for a writer.
std::optional<std::string> whole_file(const std::string& filename, std::uintmax_t max_bytes,
                                      bool& too_large);

// The length of the UTF-8 sequence that starts text[at] and its code point; length 0 for
// a malformed one: a stray or missing continuation byte, an overlong form, a surrogate
// (U+D800 to U+DFFF) or a code point above U+10FFFF.
std::size_t utf8_length_at(std::string_view text, std::size_t at, char32_t& code_point);

// text is valid UTF-8 throughout.
bool is_utf8(std::string_view text);

// bytes as the text they hold: without a leading byte order mark (Notepad writes one),
// or none when they are not valid UTF-8.
std::optional<std::string_view> utf8_text(std::string_view bytes);

// One "name = value" line of a settings file the seller edits, and its line number.
struct name_value {
    std::string name;
    std::string value;
    int line = 0;
};

// The "name = value" lines of a settings file's bytes (UTF-8, a byte order mark
// allowed; "#" begins a comment line; space around names and values is left out), or
// the reason they are malformed: no UTF-8, a line without "=" or without a name, a name
// given twice. A value may be empty; what an empty one means is the reader's. The one
// reader of the page settings file and the phone message settings alike.
std::variant<std::vector<name_value>, std::string> name_value_lines(std::string_view bytes);
