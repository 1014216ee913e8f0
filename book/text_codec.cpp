#include "book/text_codec.h"

#include "base/text_file.h"
#include "book/sjis_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr char32_t invalid_code_point = 0xFFFFFFFF;
constexpr std::string_view replacement_char = "\xEF\xBF\xBD"; // names a malformed byte

// The code point that starts at s[i] and its length; a malformed sequence is one
// invalid byte.
char32_t utf8_next(std::string_view s, std::size_t i, std::size_t& length) {
    char32_t cp = 0;
    length = utf8_length_at(s, i, cp);
    if (length != 0)
        return cp;
    length = 1;
    return invalid_code_point;
}

bool ascii_word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// utf8_next, quicker for the three-byte characters that Japanese text is made of.
char32_t three_byte_char(std::string_view s, std::size_t i, std::size_t& length) {
    if (i + 2 < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        const auto b2 = static_cast<unsigned char>(s[i + 2]);
        if ((b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            const char32_t cp = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                length = 3;
                return cp;
            }
        }
    }
    return utf8_next(s, i, length);
}

// Writes a BMP character as UTF-8 at out; returns the byte after it.
char* put_utf8(char* out, char16_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Row of a two-byte lead in the table, or -1 when the byte leads no pair.
constexpr int lead_row(unsigned char lead) {
    if (lead >= 0x81 && lead <= 0x9F)
        return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xFC)
        return lead - 0xE0 + 0x1F;
    return -1;
}

// The character of a two-byte sequence, from the generated table, or 0 when none.
char16_t table_pair(unsigned lead, unsigned trail) {
    const int row = lead_row(static_cast<unsigned char>(lead));
    if (row < 0 || trail < sjis_trail_first || trail >= sjis_trail_first + sjis_trail_count)
        return 0;
    return sjis_double_table[static_cast<std::size_t>(row) * sjis_trail_count +
                             (trail - sjis_trail_first)];
}

// The character of every two-byte sequence (lead in the high half), 0 where none: one
// look-up per character while reading a book.
using sjis_decode_table = std::array<char16_t, 0x10000>;

std::unique_ptr<sjis_decode_table> build_decode_table() {
    auto table = std::make_unique<sjis_decode_table>();
    for (unsigned pair = 0; pair < 0x10000; ++pair)
        (*table)[pair] = table_pair(pair >> 8, pair & 0xFF);
    return table;
}

const sjis_decode_table& decode_table() {
    static const std::unique_ptr<sjis_decode_table> table = build_decode_table();
    return *table;
}

// The lead bytes in the order in which their codes are preferred for a character that
// has several: the first code wins, as Windows writes them. So JIS X 0208 comes before
// the NEC row 87 (81 E0 for U+2252, not 87 90), and the IBM extensions FA..FC before the
// NEC-selected copies of them in ED and EE (FB FC for U+9AD9, not EE E0).
constexpr auto preferred_leads = [] {
    std::array<unsigned char, sjis_lead_count> leads{};
    std::size_t n = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
        if (lead_row(static_cast<unsigned char>(lead)) >= 0 && lead != 0xED && lead != 0xEE)
            leads[n++] = static_cast<unsigned char>(lead);
    leads[n++] = 0xED;
    leads[n++] = 0xEE;
    return leads;
}();

// Shift_JIS bytes of every BMP character: a value below 100 is one byte, a larger one
// two bytes (lead in the high half), 0 is "not encodable" (U+0000 is encoded apart).
using sjis_encode_table = std::array<std::uint16_t, 0x10000>;

std::unique_ptr<sjis_encode_table> build_encode_table() {
    auto table = std::make_unique<sjis_encode_table>();
    table->fill(0);
    for (unsigned c = 1; c < 0x80; ++c)
        (*table)[c] = static_cast<std::uint16_t>(c);
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (const char16_t cp = sjis_single_table[b - 0x80])
            (*table)[cp] = static_cast<std::uint16_t>(b);
    for (const unsigned char lead : preferred_leads)
        for (unsigned trail = sjis_trail_first; trail < sjis_trail_first + sjis_trail_count;
             ++trail)
            if (const char16_t cp = table_pair(lead, trail); cp && (*table)[cp] == 0)
                (*table)[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
    for (const sjis_extra_code& extra : sjis_encode_only)
        (*table)[extra.code_point] = extra.code;
    // Encoded, as Windows does, to the ASCII bytes that JIS X 0201 gives them; those
    // bytes read back as ASCII.
    (*table)[0x00A5] = 0x5C;
    (*table)[0x203E] = 0x7E;
    return table;
}

const sjis_encode_table& encode_table() {
    static const std::unique_ptr<sjis_encode_table> table = build_encode_table();
    return *table;
}

// Decodes through a small buffer on the stack, appended to out when nearly full, so
// that out grows once per buffer and never to more than it needs.
std::optional<std::size_t> append_sjis(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const sjis_decode_table& pairs = decode_table();
    char buffer[1024];
    char* put = buffer;
    char* const flush_at = buffer + sizeof buffer - 3;
    for (std::size_t i = 0; i < n;) {
        if (put > flush_at) {
            out.append(buffer, static_cast<std::size_t>(put - buffer));
            put = buffer;
        }
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            *put++ = static_cast<char>(b);
            ++i;
        } else if (const char16_t single = sjis_single_table[b - 0x80]) {
            put = put_utf8(put, single);
            ++i;
        } else if (const char16_t cp = i + 1 < n ? pairs[b << 8 | bytes[i + 1]] : 0) {
            put = put_utf8(put, cp);
            i += 2;
        } else {
            out.append(buffer, static_cast<std::size_t>(put - buffer));
            return i;
        }
    }
    out.append(buffer, static_cast<std::size_t>(put - buffer));
    return std::nullopt;
}

std::optional<std::size_t> append_utf8_checked(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            length = 1;
        } else if (utf8_next(bytes, i, length) == invalid_code_point) {
            out.append(bytes.substr(0, i));
            return i;
        }
    }
    out.append(bytes);
    return std::nullopt;
}

// Writes cp in the encoding at out; returns the byte after it, or nullptr when the
// encoding cannot hold cp. The bytes are never more than cp's UTF-8 form.
char* put_encoded(char* out, char32_t cp, std::string_view utf8_form, text_encoding encoding) {
    if (encoding == text_encoding::utf8)
        return std::copy(utf8_form.begin(), utf8_form.end(), out);
    const std::uint16_t code = cp < 0x10000 ? encode_table()[cp] : 0;
    if (code == 0)
        return nullptr;
    if (code >= 0x100)
        *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
    return out;
}

} // namespace

std::optional<std::size_t> append_decoded(std::string& out, std::string_view bytes,
                                          text_encoding encoding) {
    return encoding == text_encoding::shift_jis ? append_sjis(out, bytes)
                                                : append_utf8_checked(out, bytes);
}

decoded_text decode_text(std::string_view bytes, text_encoding encoding) {
    decoded_text result;
    result.text.reserve(bytes.size() + bytes.size() / 2);
    const std::optional<std::size_t> bad = append_decoded(result.text, bytes, encoding);
    result.ok = !bad;
    result.bad_offset = bad.value_or(0);
    return result;
}

bool append_encoded(std::string& out, std::string_view utf8, unencodable mode,
                    text_encoding encoding, std::string& bad_char) {
    const std::size_t start_size = out.size();
    // Neither encoding takes more bytes than UTF-8 for a character (ASCII stays ASCII).
    out.resize(start_size + utf8.size());
    char* const start = out.data() + start_size;
    char* put = start;
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        if (i + 8 <= utf8.size() && ascii_word(utf8.data() + i)) {
            std::memcpy(put, utf8.data() + i, 8); // ASCII stays ASCII, eight bytes at once
            put += 8;
            length = 8;
            continue;
        }
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            *put++ = utf8[i];
            length = 1;
            continue;
        }
        const char32_t cp = three_byte_char(utf8, i, length);
        char* after = cp == invalid_code_point
                          ? nullptr
                          : put_encoded(put, cp, utf8.substr(i, length), encoding);
        if (after) {
            put = after;
        } else if (mode == unencodable::replace && cp != invalid_code_point &&
                   encoding == text_encoding::shift_jis) {
            *put++ = '\x81'; // GETA MARK: two bytes where the character took two or more
            *put++ = '\xAC';
        } else if (mode == unencodable::fail) {
            out.resize(start_size + static_cast<std::size_t>(put - start));
            bad_char = cp == invalid_code_point ? std::string(replacement_char)
                                                : std::string(utf8.substr(i, length));
            return false;
        }
    }
    out.resize(start_size + static_cast<std::size_t>(put - start));
    return true;
}

encoded_text encode_text(std::string_view utf8, unencodable mode, text_encoding encoding) {
    encoded_text result;
    result.ok = append_encoded(result.bytes, utf8, mode, encoding, result.bad_char);
    if (!result.ok)
        result.bytes.clear();
    return result;
}
