#include "book/csv_text.h"

#include "base/text_file.h"
#include "book/sjis_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Fields are scanned eight bytes at a time, as one word in the machine's byte order;
// a machine that is not little-endian takes them one by one.
constexpr bool word_scan = std::endian::native == std::endian::little;
constexpr std::uint64_t byte_ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

std::uint64_t load_word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of each byte of word that equals c. Exact for the lowest such byte and
// for whether there is one (a byte above a match may show as one too).
std::uint64_t bytes_equal(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (byte_ones * static_cast<unsigned char>(c));
    return (x - byte_ones) & ~x & high_bits;
}

// The bytes that make the writer quote a field: comma, quote, CR, LF.
std::uint64_t quote_trigger_bytes(std::uint64_t word) {
    return bytes_equal(word, ',') | bytes_equal(word, '"') | bytes_equal(word, '\r') |
           bytes_equal(word, '\n');
}

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Offset just past the line end that starts at i (CR LF counts as one).
std::size_t after_line_end(std::string_view text, std::size_t i) {
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
}

// The characters that make the writer quote a field: comma, quote, CR, LF.
constexpr std::array<bool, 256> quote_triggers = [] {
    std::array<bool, 256> triggers{};
    for (unsigned char c : {',', '"', '\r', '\n'})
        triggers[c] = true;
    return triggers;
}();

bool needs_quotes(std::string_view field) {
    std::size_t i = 0;
    if constexpr (word_scan)
        for (; i + 8 <= field.size(); i += 8)
            if (const std::uint64_t word = load_word(field.data() + i);
                quote_trigger_bytes(word) != 0)
                return true;
    for (; i < field.size(); ++i)
        if (quote_triggers[static_cast<unsigned char>(field[i])])
            return true;
    return false;
}

std::size_t count_lf(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
        ++count;
    return count;
}

// Offset of the first comma or line end from i, or the end of text; notes whether
// every byte before it is ASCII.
std::size_t unquoted_end(std::string_view text, std::size_t i, bool& ascii) {
    // Byte by byte: most fields are a few bytes long, shorter than a word scan pays for.
    unsigned char seen = 0;
    for (; i < text.size() && text[i] != ',' && !is_line_end(text[i]); ++i)
        seen |= static_cast<unsigned char>(text[i]);
    ascii = seen < 0x80;
    return i;
}

// Where a parse stopped at a byte that could not be read: its offset, and the field it
// is in (records.size() is the record's index then), with what the field read before it.
struct parse_stop {
    std::size_t offset = 0;
    std::size_t field_index = 0;
    std::string field_before;
};

// Reads records from text, giving each contiguous run of a field's characters to
// append(field, run, ascii), which returns how many bytes of the run it could read
// (ascii tells that the run is known to be all ASCII). The structure (commas, quotes,
// line ends) is ASCII and never part of a multi-byte character in Shift_JIS (its trail
// bytes start at 40) or UTF-8, so the runs can be raw file bytes that append decodes.
// Returns where the first byte that append could not read stands. layout, when given,
// takes where each record and each of its fields stand in text.
template <class Append>
std::optional<parse_stop> parse_records(std::string_view text, csv_records& records, Append append,
                                        csv_layout* layout = nullptr) {
    csv_record record;
    const std::size_t n = text.size();
    // One record per line, mostly: reserving spares moving a long list as it grows.
    records.reserve(records.size() + count_lf(text) + 1);
    const auto add_run = [&](std::string& field, std::size_t from, std::size_t to,
                             bool ascii) -> std::optional<parse_stop> {
        const std::size_t read = append(field, text.substr(from, to - from), ascii);
        if (read < to - from)
            return parse_stop{from + read, record.size() - 1, field};
        return std::nullopt;
    };
    bool at_record_start = true;
    std::size_t i = 0;
    // Each pass reads one field from its first character to a comma, a line end or the
    // end of the text.
    const auto record_ends = [&](std::size_t content_end, std::size_t end) {
        if (layout) {
            layout->back().content_end = content_end;
            layout->back().end = end;
        }
    };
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
        std::string& field = record.emplace_back(); // built in place: no move per field
        const std::size_t field_begin = i;
        if (text[i] == '"') {
            for (++i; i < n;) {
                const std::size_t quote = std::min(text.find('"', i), n);
                if (const auto bad = add_run(field, i, quote, false))
                    return bad;
                i = quote + 1;
                if (i >= n || text[i] != '"')
                    break; // the closing quote: what follows it up to a comma joins the field
                field += '"';
                ++i;
            }
            i = std::min(i, n);
        }
        bool ascii = false;
        const std::size_t end = unquoted_end(text, i, ascii);
        if (const auto bad = add_run(field, i, end, ascii))
            return bad;
        i = end;
        if (layout)
            layout->back().fields.push_back({field_begin, end});
        if (i < n && text[i] == ',') {
            ++i;
            if (i == n) {
                record.emplace_back(); // a comma at the very end leaves an empty field
                if (layout)
                    layout->back().fields.push_back({n, n});
            }
            continue;
        }
        records.push_back(std::move(record));
        record = csv_record();
        record.reserve(records.back().size());
        at_record_start = true;
        const std::size_t content_end = i;
        if (i < n)
            i = after_line_end(text, i);
        record_ends(content_end, i);
    }
    if (!record.empty()) {
        records.push_back(std::move(record));
        record_ends(n, n);
    }
    return std::nullopt;
}

} // namespace

csv_records csv_parse(std::string_view text) {
    csv_records records;
    parse_records(text, records, [](std::string& field, std::string_view run, bool) {
        field.append(run);
        return run.size();
    });
    return records;
}

namespace {

bool all_ascii(std::string_view text) {
    std::size_t i = 0;
    std::uint64_t seen = 0;
    if constexpr (word_scan)
        for (; i + 8 <= text.size(); i += 8)
            seen |= load_word(text.data() + i);
    for (; i < text.size(); ++i)
        seen |= static_cast<unsigned char>(text[i]);
    return (seen & high_bits) == 0;
}

// Room for the written records, from the size of the first of them: enough that a
// long book is not copied as it grows, without a pass over fields scattered over the
// heap. Twice the estimate costs nothing while it is not written to.
std::size_t room_for(const csv_records& records) {
    constexpr std::size_t sample = 64;
    const std::size_t taken = std::min(sample, records.size());
    std::size_t size = 0;
    for (std::size_t r = 0; r < taken; ++r)
        for (const auto& field : records[r])
            size += field.size() + 1;
    return taken == 0 ? 0 : 2 * (size / taken + 4) * records.size();
}

// Writes field as csv_format does, giving each run of its text to append(out, run),
// which returns false to stop the write. A quoted field's runs are split at its quotes,
// which are ASCII and never inside a character, so that append may encode them.
template <class Append> bool format_field(std::string& out, std::string_view field, Append append) {
    if (!needs_quotes(field))
        return append(out, field);
    out += '"';
    for (std::size_t from = 0;;) {
        const std::size_t quote = field.find('"', from);
        if (!append(out, field.substr(from, quote - from)))
            return false;
        if (quote == std::string_view::npos)
            break;
        out += "\"\"";
        from = quote + 1;
    }
    out += '"';
    return true;
}

bool append_plain(std::string& out, std::string_view run) {
    out.append(run);
    return true;
}

// Writes records as csv_format does, each field through format_field with append.
template <class Append>
bool format_records(const csv_records& records, std::string& out, Append append) {
    out.reserve(out.size() + room_for(records));
    for (const auto& record : records) {
        if (record.size() == 1 && record[0].empty())
            out += "\"\"";
        for (std::size_t f = 0; f < record.size(); ++f) {
            if (f > 0)
                out += ',';
            if (!format_field(out, record[f], append))
                return false;
        }
        out += "\r\n";
    }
    return true;
}

} // namespace

std::string csv_format(const csv_records& records) {
    std::string out;
    format_records(records, out, append_plain);
    return out;
}

encoded_text csv_encode(const csv_records& records, text_encoding encoding) {
    encoded_text result;
    result.ok = format_records(records, result.bytes, [&](std::string& to, std::string_view run) {
        if (all_ascii(run)) {
            to.append(run); // ASCII stays ASCII in both encodings
            return true;
        }
        return append_encoded(to, run, unencodable::fail, encoding, result.bad_char);
    });
    if (!result.ok)
        result.bytes.clear();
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
    const std::optional<parse_stop> bad = parse_records(
        bytes, result.records, [encoding](std::string& field, std::string_view run, bool ascii) {
            if (!ascii)
                return append_decoded(field, run, encoding).value_or(run.size());
            field.append(run); // ASCII reads the same in both encodings
            return run.size();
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
    std::string formatted;
    for (std::size_t f = 0; f < now.size(); ++f) {
        if (f > 0)
            out += ',';
        if (f < old.size() && f < span.fields.size() && old[f] == now[f]) {
            const csv_field_span& field = span.fields[f];
            out += old_bytes.substr(field.begin, field.end - field.begin);
            continue;
        }
        formatted.clear();
        format_field(formatted, now[f], append_plain);
        if (!append_encoded(out, formatted, unencodable::fail, encoding, bad_char))
            return false;
    }
    return true;
}

} // namespace

encoded_text csv_rewrite_bytes(std::string_view old_bytes, const csv_records& old_records,
                               const csv_records& records, text_encoding encoding) {
    csv_layout layout;
    csv_records structure;
    parse_records(
        old_bytes, structure, [](std::string&, std::string_view run, bool) { return run.size(); },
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
