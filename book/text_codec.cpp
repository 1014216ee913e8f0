#include "book/text_codec.h"

#include "book/sjis_table.h"

#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr char32_t invalid_code_point = 0xFFFFFFFF;
constexpr std::string_view replacement_char = "\xEF\xBF\xBD"; // names a malformed byte

// The code point that starts at s[i] and its length; a malformed sequence is one
// invalid byte.
char32_t utf8_next(std::string_view s, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char first = byte(0);
    length = 1;
    if (first < 0x80)
        return first;
    std::size_t need;
    char32_t cp;
    char32_t least;
    if (first >= 0xC2 && first <= 0xDF) {
        need = 1, cp = first & 0x1F, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        need = 2, cp = first & 0x0F, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        need = 3, cp = first & 0x07, least = 0x10000;
    } else {
        return invalid_code_point;
    }
    if (i + need >= s.size())
        return invalid_code_point;
    for (std::size_t k = 1; k <= need; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return invalid_code_point;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return invalid_code_point;
    length = need + 1;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Row of a two-byte lead in the table, or -1 when the byte leads no pair.
int lead_row(unsigned char lead) {
    if (lead >= 0x81 && lead <= 0x9F)
        return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xEF)
        return lead - 0xE0 + 0x1F;
    return -1;
}

// The character of a two-byte sequence, or 0 when it has none.
char16_t sjis_pair(unsigned char lead, unsigned char trail) {
    const int row = lead_row(lead);
    if (row < 0 || trail < sjis_trail_first || trail >= sjis_trail_first + sjis_trail_count)
        return 0;
    return sjis_double_table[static_cast<std::size_t>(row) * sjis_trail_count +
                             (trail - sjis_trail_first)];
}

// Shift_JIS bytes of every BMP character: a value below 100 is one byte, a larger one
// two bytes (lead in the high half), 0 is "not encodable" (U+0000 is encoded apart).
using sjis_encode_table = std::array<std::uint16_t, 0x10000>;

std::unique_ptr<sjis_encode_table> build_encode_table() {
    auto table = std::make_unique<sjis_encode_table>();
    table->fill(0);
    for (unsigned c = 1; c < 0x80; ++c)
        (*table)[c] = static_cast<std::uint16_t>(c);
    for (unsigned c = 0xFF61; c <= 0xFF9F; ++c)
        (*table)[c] = static_cast<std::uint16_t>(c - 0xFF61 + 0xA1);
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead)
        for (unsigned trail = sjis_trail_first; trail < sjis_trail_first + sjis_trail_count;
             ++trail)
            if (char16_t cp =
                    sjis_pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))
                (*table)[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
    // Encoded to the ASCII bytes that JIS X 0201 gives them; those bytes decode as ASCII.
    (*table)[0x00A5] = 0x5C;
    (*table)[0x203E] = 0x7E;
    return table;
}

const sjis_encode_table& encode_table() {
    static const std::unique_ptr<sjis_encode_table> table = build_encode_table();
    return *table;
}

decoded_text decode_sjis(std::string_view bytes) {
    decoded_text result;
    result.text.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            result.text.append(bytes.substr(i, end - i));
            i = end;
        } else if (b >= 0xA1 && b <= 0xDF) {
            append_utf8(result.text, 0xFF61 + (b - 0xA1));
            ++i;
        } else if (char16_t cp = i + 1 < bytes.size()
                                     ? sjis_pair(b, static_cast<unsigned char>(bytes[i + 1]))
                                     : 0) {
            append_utf8(result.text, cp);
            i += 2;
        } else {
            result.bad_offset = i;
            return result;
        }
    }
    result.ok = true;
    return result;
}

decoded_text decode_utf8(std::string_view bytes) {
    decoded_text result;
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length) {
        if (utf8_next(bytes, i, length) == invalid_code_point) {
            result.text.assign(bytes.substr(0, i));
            result.bad_offset = i;
            return result;
        }
    }
    result.text.assign(bytes);
    result.ok = true;
    return result;
}

// Encodes cp into out; false when the encoding cannot hold it.
bool put_sjis(std::string& out, char32_t cp) {
    if (cp == 0) {
        out += '\0';
        return true;
    }
    const std::uint16_t code = cp < 0x10000 ? encode_table()[cp] : 0;
    if (code == 0)
        return false;
    if (code >= 0x100)
        out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    return true;
}

} // namespace

decoded_text decode_text(std::string_view bytes, text_encoding encoding) {
    return encoding == text_encoding::shift_jis ? decode_sjis(bytes) : decode_utf8(bytes);
}

encoded_text encode_text(std::string_view utf8, unencodable mode, text_encoding encoding) {
    encoded_text result;
    result.bytes.reserve(utf8.size());
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            result.bytes += utf8[i];
            length = 1;
            continue;
        }
        const char32_t cp = utf8_next(utf8, i, length);
        bool put = false;
        if (cp != invalid_code_point) {
            if (encoding == text_encoding::utf8)
                put = true, result.bytes.append(utf8.substr(i, length));
            else
                put = put_sjis(result.bytes, cp);
        }
        if (put || mode == unencodable::drop)
            continue;
        result.bytes.clear();
        result.bad_char = cp == invalid_code_point ? std::string(replacement_char)
                                                   : std::string(utf8.substr(i, length));
        return result;
    }
    result.ok = true;
    return result;
}
