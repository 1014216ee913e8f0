#include "book/csv_text.h"

#include "base/text_file.h"
#include "book/sjis_decode.h"
#include "book/sjis_table.h"
#include "book/word_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Offset just past the line end that starts at i (CR LF counts as one).
std::size_t after_line_end(std::string_view text, std::size_t i) {
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
}

// The bytes of word that make the writer quote a field: comma, quote, CR, LF.
std::uint64_t quote_trigger_bytes(std::uint64_t word) {
    return bytes_equal(word, ',') | bytes_equal(word, '"') | bytes_equal(word, '\r') |
           bytes_equal(word, '\n');
}

// The characters that make the writer quote a field: comma, quote, CR, LF.
constexpr std::array<bool, 256> quote_triggers = [] {
    std::array<bool, 256> triggers{};
    for (unsigned char c : {',', '"', '\r', '\n'})
        triggers[c] = true;
    return triggers;
}();

// Copies field to put, which has room for it, and tells whether it is ASCII, written as
// it stands in either encoding, as most of a book's fields are; quote tells, of any
// field, whether it holds a byte that calls for quotes. Fields are short: the words are
// not left early, the last one overlaps the one before, and a short field's loop has its
// end as its only branch.
bool put_ascii(char* put, std::string_view field, bool& quote) {
    const std::size_t n = field.size();
    if (word_scan && n >= 8) {
        std::uint64_t high = 0;
        std::uint64_t triggers = 0;
        const auto copy = [&](std::size_t at) {
            const std::uint64_t word = load_word(field.data() + at);
            std::memcpy(put + at, &word, sizeof word);
            high |= word & high_bits;
            triggers |= quote_trigger_bytes(word);
        };
        copy(n - 8);
        for (std::size_t i = 0; i + 8 <= n; i += 8)
            copy(i);
        quote = triggers != 0;
        return high == 0;
    }
    // A byte's high bit, and bit 0 for a quote trigger: one look-up a byte.
    unsigned char seen = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        put[i] = field[i];
        seen |= static_cast<unsigned char>((c & 0x80) | quote_triggers[c]);
    }
    quote = (seen & 1) != 0;
    return seen < 0x80;
}

// The length of the run at the start of text: up to its first quote, or its first comma
// or line end.
std::size_t run_length(std::string_view text, run_end end) {
    if (end == run_end::quote)
        return std::min(text.find('"'), text.size());
    std::size_t i = 0;
    while (i < text.size() && text[i] != ',' && !is_line_end(text[i]))
        ++i;
    return i;
}

// Where a parse stopped at a byte that could not be read: its offset, and the field it
// is in (records.size() is the record's index then), with what the field read before it.
struct parse_stop {
    std::size_t offset = 0;
    std::size_t field_index = 0;
    std::string field_before;
};

// Reads records from text, giving each run of a field's characters to
// read(field, rest, end), which reads the run at the start of rest up to end (a quote,
// or a comma or line end), appends it to field and says where it stopped. The
// structure (commas, quotes, line ends) is ASCII and never part of a multi-byte
// character in Shift_JIS (its trail bytes start at 40) or UTF-8, so read may decode the
// file's bytes as it scans them. Returns where the first byte that read could not read
// stands. layout, when given, takes where each record and each of its fields stand in
// text.
template <class Read>
std::optional<parse_stop> parse_records(std::string_view text, csv_records& records, Read read,
                                        csv_layout* layout = nullptr) {
    // The record being read: its fields' texts end to end and where each ends, kept
    // from record to record so that a record costs one allocation, its own.
    text_buffer texts;
    std::vector<std::uint32_t> ends;
    const auto end_field = [&] { ends.push_back(static_cast<std::uint32_t>(texts.size)); };
    const auto end_record = [&] {
        records.emplace_back(ends, texts.text());
        texts.size = 0;
        ends.clear();
    };
    const std::size_t n = text.size();
    // Reads the run that starts at at onto the field, and moves at to where it stopped.
    const auto read_run = [&](std::size_t field_begin, std::size_t& at,
                              run_end end) -> std::optional<parse_stop> {
        const decoded_run run = read(texts, text.substr(at), end);
        at += run.end;
        if (!run.ok)
            return parse_stop{at, ends.size(), std::string(texts.text().substr(field_begin))};
        return std::nullopt;
    };
    bool at_record_start = true;
    std::size_t i = 0;
    const auto record_ends = [&](std::size_t content_end, std::size_t end) {
        if (layout) {
            layout->back().content_end = content_end;
            layout->back().end = end;
        }
    };
    // Each pass reads one field from its first character to a comma, a line end or the
    // end of the text.
    while (i < n) {
        if (at_record_start && layout)
            layout->push_back({.begin = i, .content_end = i, .end = i, .fields = {}});
        if (at_record_start && is_line_end(text[i])) {
            records.emplace_back(); // a line that holds nothing
            record_ends(i, after_line_end(text, i));
            i = after_line_end(text, i);
            continue;
        }
        at_record_start = false;
        const std::size_t field_begin = i;
        const std::size_t field_text_begin = texts.size;
        if (text[i] == '"') {
            for (++i; i < n;) {
                if (const auto bad = read_run(field_text_begin, i, run_end::quote))
                    return bad;
                ++i;
                if (i >= n || text[i] != '"')
                    break; // the closing quote: what follows it up to a comma joins the field
                texts.push_back('"');
                ++i;
            }
            i = std::min(i, n);
        }
        if (const auto bad = read_run(field_text_begin, i, run_end::comma_or_line_end))
            return bad;
        end_field();
        if (layout)
            layout->back().fields.push_back({field_begin, i});
        if (i < n && text[i] == ',') {
            ++i;
            if (i == n) {
                end_field(); // a comma at the very end leaves an empty field
                if (layout)
                    layout->back().fields.push_back({n, n});
            }
            continue;
        }
        end_record();
        at_record_start = true;
        const std::size_t content_end = i;
        if (i < n)
            i = after_line_end(text, i);
        record_ends(content_end, i);
    }
    if (!ends.empty()) {
        end_record();
        record_ends(n, n);
    }
    return std::nullopt;
}

} // namespace

csv_records csv_parse(std::string_view text) {
    csv_records records;
    parse_records(text, records, [](text_buffer& field, std::string_view rest, run_end end) {
        const std::size_t length = run_length(rest, end);
        field.append(rest.substr(0, length));
        return decoded_run{.end = length, .ok = true};
    });
    return records;
}

namespace {

// Room for the written records, from the size of the first of them: enough that a long
// book is mostly written without growing, without a pass over fields scattered over the
// heap.
std::size_t room_for(const csv_records& records) {
    constexpr std::size_t sample = 64;
    const std::size_t taken = std::min(sample, records.size());
    std::size_t size = 0;
    for (std::size_t r = 0; r < taken; ++r)
        for (const auto& field : records[r])
            size += field.size() + 1;
    return taken == 0 ? 0 : (size / taken + 4) * records.size() / 8 * 9 + 64;
}

// How a field's text goes into the bytes: as it stands (csv_format), or in an encoding,
// failing at a character the encoding cannot hold, which bad_char then names.
struct field_text {
    bool encoded = false;
    text_encoding encoding = text_encoding::utf8;
    std::string* bad_char = nullptr;
};

// Writes text at at as how says: the end of what it wrote (never more than text.size()
// bytes), or nullptr at a character the encoding cannot hold.
char* put_text(char* at, std::string_view text, const field_text& how) {
    if (how.encoded)
        return put_text_encoded(at, text, unencodable::fail, how.encoding, *how.bad_char);
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Writes field at put as csv_format does, an ASCII one as it stands and any other as how
// says; put has room for twice the field's size and two. The text goes first and, when
// the field needs quotes, moves up to take them, each quote doubled: the four bytes that
// call for them are ASCII, never inside a character, so they stand in the written bytes
// as in the field. Returns the end of the field, or nullptr at a character the encoding
// cannot hold.
char* put_field(char* put, std::string_view field, const field_text& how) {
    bool quote = false;
    char* end = put + field.size();
    if (!put_ascii(put, field, quote)) {
        end = put_text(put, field, how);
        if (end == nullptr)
            return nullptr;
    }
    if (!quote)
        return end;
    const auto length = static_cast<std::size_t>(end - put);
    if (std::memchr(put, '"', length) == nullptr) {
        // Quoted for a comma or a line break, as an ID history is: the text moves up whole.
        std::memmove(put + 1, put, length);
        put[0] = '"';
        put[length + 1] = '"';
        return end + 2;
    }
    const auto quotes = static_cast<std::size_t>(std::count(put, end, '"'));
    char* const quoted_end = end + quotes + 2;
    char* to = quoted_end;
    *--to = '"';
    for (const char* from = end; from != put;) {
        const char c = *--from;
        *--to = c;
        if (c == '"')
            *--to = '"';
    }
    *--to = '"';
    return quoted_end;
}

// The room put_field may take for field.
std::size_t field_room(std::string_view field) {
    return 2 * field.size() + 2;
}

// Writes records as csv_format does into out, each field through put_field, straight
// into out's bytes; room is made when it runs short.
bool format_records(const csv_records& records, text_buffer& out, const field_text& how) {
    char* put = out.room(room_for(records));
    // Room for a field, its comma, and a record's "" or CR LF.
    const auto make_room = [&](std::size_t room) {
        out.size = static_cast<std::size_t>(put - out.bytes.get());
        put = out.room(room + 3);
    };
    for (const auto& record : records) {
        make_room(0);
        if (record.size() == 1 && record[0].empty()) {
            *put++ = '"';
            *put++ = '"';
        }
        for (std::size_t f = 0; f < record.size(); ++f) {
            make_room(field_room(record[f]));
            if (f > 0)
                *put++ = ',';
            put = put_field(put, record[f], how);
            if (put == nullptr) {
                out.size = 0;
                return false;
            }
        }
        *put++ = '\r';
        *put++ = '\n';
    }
    out.size = static_cast<std::size_t>(put - out.bytes.get());
    return true;
}

} // namespace

std::string csv_format(const csv_records& records) {
    text_buffer out;
    format_records(records, out, {});
    return std::string(out.text());
}

bool csv_encode_into(const csv_records& records, text_encoding encoding, text_buffer& out,
                     std::string& bad_char) {
    out.size = 0;
    return format_records(records, out,
                          {.encoded = true, .encoding = encoding, .bad_char = &bad_char});
}

encoded_text csv_encode(const csv_records& records, text_encoding encoding) {
    encoded_text result;
    text_buffer out;
    result.ok = csv_encode_into(records, encoding, out, result.bad_char);
    result.bytes.assign(out.text());
    return result;
}

std::string plain_line(const csv_record& fields) {
    std::string line;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f > 0)
            line += ',';
        line += fields[f];
    }
    line += '\n';
    return line;
}

namespace {

// The bytes that do not read at offset: the byte, with its trail when it leads a pair.
std::string unreadable_bytes(std::string_view bytes, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(bytes[offset]);
    const bool leads_pair = sjis_lead_row(lead) >= 0;
    return std::string(bytes.substr(offset, leads_pair && offset + 1 < bytes.size() ? 2 : 1));
}

// The last characters of a cell's text before its unreadable byte, enough to find it.
std::string text_tail(const std::string& text, std::size_t characters) {
    std::size_t at = text.size();
    for (std::size_t n = 0; at > 0 && n < characters; ++n) {
        --at;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
    }
    return text.substr(at);
}

} // namespace

csv_read_result csv_read_bytes(std::string_view bytes, text_encoding encoding) {
    csv_read_result result;
    // Shift_JIS, a book's encoding, decoded by loops inlined into the scan of its fields.
    const std::optional<parse_stop> bad =
        encoding == text_encoding::shift_jis
            ? parse_records(bytes, result.records,
                            [](text_buffer& field, std::string_view rest, run_end end) {
                                return end == run_end::quote
                                           ? append_sjis<stop_at::quote>(field, rest)
                                           : append_sjis<stop_at::comma_or_line_end>(field, rest);
                            })
            : parse_records(bytes, result.records,
                            [](text_buffer& field, std::string_view rest, run_end end) {
                                return append_utf8_run(field, rest, end);
                            });
    if (bad) {
        result.bad_offset = bad->offset;
        result.bad_row = result.records.size() + 1;
        result.bad_column = bad->field_index;
        if (!result.records.empty() && bad->field_index < result.records.front().size())
            result.bad_header = result.records.front()[bad->field_index];
        result.bad_bytes = unreadable_bytes(bytes, bad->offset);
        result.bad_cell_before = text_tail(bad->field_before, 10);
        result.looks_utf8 = encoding != text_encoding::utf8 && is_utf8(bytes);
        result.records.clear();
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// A changed record over its old bytes: unchanged fields as they stood, changed ones
// formatted, without its line end.
bool append_changed(std::string& out, std::string_view old_bytes, const csv_record_span& span,
                    const csv_record& old, const csv_record& now, text_encoding encoding,
                    std::string& bad_char) {
    if (now.size() == 1 && now[0].empty())
        return append_encoded(out, "\"\"", unencodable::fail, encoding, bad_char);
    for (std::size_t f = 0; f < now.size(); ++f) {
        if (f > 0)
            out += ',';
        if (f < old.size() && f < span.fields.size() && old[f] == now[f]) {
            const csv_field_span& field = span.fields[f];
            out += old_bytes.substr(field.begin, field.end - field.begin);
            continue;
        }
        const std::size_t at = out.size();
        out.resize(at + field_room(now[f]));
        char* const end = put_field(out.data() + at, now[f],
                                    {.encoded = true, .encoding = encoding, .bad_char = &bad_char});
        if (end == nullptr)
            return false;
        out.resize(static_cast<std::size_t>(end - out.data()));
    }
    return true;
}

} // namespace

encoded_text csv_rewrite_bytes(std::string_view old_bytes, const csv_records& old_records,
                               const csv_records& records, text_encoding encoding) {
    csv_layout layout;
    csv_records structure;
    parse_records(
        old_bytes, structure,
        [](text_buffer&, std::string_view rest, run_end end) {
            return decoded_run{.end = run_length(rest, end), .ok = true};
        },
        &layout);
    if (layout.size() != old_records.size())
        return csv_encode(records, encoding);
    encoded_text result;
    std::string& out = result.bytes;
    out.reserve(old_bytes.size() + old_bytes.size() / 16 + 64);
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r >= old_records.size()) {
            if (!append_encoded(out, csv_format({records[r]}), unencodable::fail, encoding,
                                result.bad_char))
                return {.ok = false, .bytes = {}, .bad_char = result.bad_char};
            continue;
        }
        const csv_record_span& span = layout[r];
        if (records[r] == old_records[r]) {
            out += old_bytes.substr(span.begin, span.content_end - span.begin);
        } else if (!append_changed(out, old_bytes, span, old_records[r], records[r], encoding,
                                   result.bad_char)) {
            return {.ok = false, .bytes = {}, .bad_char = result.bad_char};
        }
        // The record's own line end; a last line without one gets CR LF when more follows.
        const std::string_view line_end =
            old_bytes.substr(span.content_end, span.end - span.content_end);
        out += line_end.empty() && r + 1 < records.size() ? "\r\n" : line_end;
    }
    result.ok = true;
    return result;
}
