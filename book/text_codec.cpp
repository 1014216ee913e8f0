#include "book/text_codec.h"

#include "base/text_file.h"
#include "book/sjis_decode.h"
#include "book/sjis_table.h"
#include "book/word_scan.h"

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

// The character of a two-byte sequence, from the generated table, or 0 when none.
char16_t table_pair(unsigned lead, unsigned trail) {
    const int row = sjis_lead_row(static_cast<unsigned char>(lead));
    if (row < 0 || trail < sjis_trail_first || trail >= sjis_trail_first + sjis_trail_count)
        return 0;
    return sjis_double_table[static_cast<std::size_t>(row) * sjis_trail_count +
                             (trail - sjis_trail_first)];
}

packed_utf8 pack_utf8(char16_t cp) {
    char bytes[3] = {};
    const auto length = static_cast<std::uint32_t>(put_utf8(bytes, cp) - bytes);
    return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
           static_cast<unsigned char>(bytes[2]) << 16 | length << 24;
}

// Every Shift_JIS character as packed UTF-8, so that a character is one look-up without
// a branch on its kind: first the pairs, a row of 256 trails per lead byte in the order
// of sjis_lead_row (0 where a pair reads as nothing), then each byte that stands alone,
// once for each stop_at, where its stops read as nothing, so that a decoding stops at
// them.
std::unique_ptr<sjis_decode_table> build_decode_table() {
    auto table = std::make_unique<sjis_decode_table>();
    table->fill(0);
    for (unsigned lead = 0x80; lead < 0x100; ++lead)
        if (const int row = sjis_lead_row(static_cast<unsigned char>(lead)); row >= 0)
            for (unsigned trail = 0; trail < 0x100; ++trail)
                if (const char16_t cp = table_pair(lead, trail))
                    (*table)[static_cast<std::size_t>(row) * 256 + trail] = pack_utf8(cp);
    for (unsigned b = 0; b < 0x100; ++b) {
        const char16_t cp = b < 0x80 ? static_cast<char16_t>(b) : sjis_single_table[b - 0x80];
        const packed_utf8 single = cp || b == 0 ? pack_utf8(cp) : 0;
        for (const stop_at at : {stop_at::nothing, stop_at::quote, stop_at::comma_or_line_end})
            (*table)[singles_of(at) + b] = stops(static_cast<unsigned char>(b), at) ? 0 : single;
    }
    return table;
}

// The lead bytes in the order in which their codes are preferred for a character that
// has several: the first code wins, as Windows writes them. So JIS X 0208 comes before
// the NEC row 87 (81 E0 for U+2252, not 87 90), and the IBM extensions FA..FC before the
// NEC-selected copies of them in ED and EE (FB FC for U+9AD9, not EE E0).
constexpr auto preferred_leads = [] {
    std::array<unsigned char, sjis_lead_count> leads{};
    std::size_t n = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
        if (sjis_lead_row(static_cast<unsigned char>(lead)) >= 0 && lead != 0xED && lead != 0xEE)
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

std::optional<std::size_t> append_utf8_checked(text_buffer& out, std::string_view bytes) {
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

// Appends the decoded bytes to out. On failure returns the offset of the first byte
// not readable, with what came before it appended.
std::optional<std::size_t> append_decoded(text_buffer& out, std::string_view bytes,
                                          text_encoding encoding) {
    if (encoding == text_encoding::utf8)
        return append_utf8_checked(out, bytes);
    const decoded_run run = append_sjis<stop_at::nothing>(out, bytes);
    return run.ok ? std::nullopt : std::optional<std::size_t>(run.end);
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

// Writes in Shift_JIS the characters from i that the code page holds while they are
// ASCII or three bytes of UTF-8, as Japanese text is, in a loop with no more tests than
// those. Stops at any other character, for the caller to deal with, or two bytes before
// the end; returns where.
std::size_t put_sjis_run(char*& put, const unsigned char* bytes, std::size_t i, std::size_t n,
                         const sjis_encode_table& table) {
    while (i + 2 < n) {
        const unsigned b0 = bytes[i];
        if (b0 < 0x80) {
            *put++ = static_cast<char>(b0);
            ++i;
            continue;
        }
        const unsigned b1 = bytes[i + 1];
        const unsigned b2 = bytes[i + 2];
        const unsigned cp = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
        const bool formed =
            (b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0x800;
        const unsigned code = formed ? table[cp] : 0;
        if (code == 0)
            return i;
        // One byte (half-width katakana) or two, without a branch on which.
        const unsigned lead = code >> 8;
        put[0] = static_cast<char>(lead != 0 ? lead : code);
        put[1] = static_cast<char>(code & 0xFF);
        put += lead != 0 ? 2 : 1;
        i += 3;
    }
    return i;
}

} // namespace

const sjis_decode_table& sjis_decode_table_ref() {
    static const std::unique_ptr<sjis_decode_table> table = build_decode_table();
    return *table;
}

void text_buffer::grow(std::size_t n) {
    const std::size_t grown = std::max({2 * capacity, size + n, std::size_t{256}});
    auto more = std::make_unique_for_overwrite<char[]>(grown);
    if (size > 0)
        std::memcpy(more.get(), bytes.get(), size);
    bytes = std::move(more);
    capacity = grown;
}

void text_buffer::append(std::string_view text) {
    if (!text.empty())
        std::memcpy(room(text.size()), text.data(), text.size());
    size += text.size();
}

decoded_run append_utf8_run(text_buffer& out, std::string_view bytes, run_end end) {
    const stop_at at = end == run_end::quote ? stop_at::quote : stop_at::comma_or_line_end;
    std::size_t stop = 0;
    while (stop < bytes.size() && !stops(static_cast<unsigned char>(bytes[stop]), at))
        ++stop;
    if (const std::optional<std::size_t> bad = append_utf8_checked(out, bytes.substr(0, stop)))
        return {.end = *bad, .ok = false};
    return {.end = stop, .ok = true};
}

decoded_text decode_text(std::string_view bytes, text_encoding encoding) {
    decoded_text result;
    text_buffer text;
    text.room(bytes.size() + bytes.size() / 2);
    const std::optional<std::size_t> bad = append_decoded(text, bytes, encoding);
    result.text.assign(text.text());
    result.ok = !bad;
    result.bad_offset = bad.value_or(0);
    return result;
}

char* put_text_encoded(char* out, std::string_view utf8, unencodable mode, text_encoding encoding,
                       std::string& bad_char) {
    const sjis_encode_table& table = encode_table();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    char* put = out;
    for (std::size_t i = 0, length = 0; i < n; i += length) {
        if (encoding == text_encoding::shift_jis) {
            i = put_sjis_run(put, bytes, i, n, table);
            if (i == n)
                break;
        }
        if (i + 8 <= n && (load_word(utf8.data() + i) & high_bits) == 0) {
            std::memcpy(put, utf8.data() + i, 8); // ASCII stays ASCII, eight bytes at once
            put += 8;
            length = 8;
            continue;
        }
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            *put++ = static_cast<char>(b);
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
            bad_char = cp == invalid_code_point ? std::string(replacement_char)
                                                : std::string(utf8.substr(i, length));
            return nullptr;
        }
    }
    return put;
}

bool append_encoded(std::string& out, std::string_view utf8, unencodable mode,
                    text_encoding encoding, std::string& bad_char) {
    const std::size_t start_size = out.size();
    out.resize(start_size + utf8.size());
    char* const end = put_text_encoded(out.data() + start_size, utf8, mode, encoding, bad_char);
    out.resize(end ? static_cast<std::size_t>(end - out.data()) : start_size);
    return end != nullptr;
}

encoded_text encode_text(std::string_view utf8, unencodable mode, text_encoding encoding) {
    encoded_text result;
    result.ok = append_encoded(result.bytes, utf8, mode, encoding, result.bad_char);
    if (!result.ok)
        result.bytes.clear();
    return result;
}
