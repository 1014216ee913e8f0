#include "book/csv_text.h"

#include <algorithm>

namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Offset just past the line end that starts at i (CR LF counts as one).
std::size_t after_line_end(std::string_view text, std::size_t i) {
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
}

bool needs_quotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void append_quoted(std::string& out, std::string_view field) {
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::size_t line_of(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset;) {
        if (is_line_end(bytes[i])) {
            i = after_line_end(bytes, i);
            ++line;
        } else {
            ++i;
        }
    }
    return line;
}

} // namespace

csv_records csv_parse(std::string_view text) {
    csv_records records;
    csv_record record;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Each pass reads one field from its first character and ends at a comma, a line
    // end or the end of the text.
    bool at_record_start = true;
    while (i < n) {
        if (at_record_start && is_line_end(text[i])) {
            records.emplace_back();
            i = after_line_end(text, i);
            continue;
        }
        at_record_start = false;
        field.clear();
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                const std::size_t quote = text.find('"', i);
                if (quote == std::string_view::npos) {
                    field.append(text.substr(i));
                    i = n;
                    break;
                }
                field.append(text.substr(i, quote - i));
                i = quote + 1;
                if (i < n && text[i] == '"') {
                    field += '"';
                    ++i;
                } else {
                    break; // closing quote: what follows up to a comma joins the field
                }
            }
        }
        const std::size_t end = std::min(text.find_first_of(",\r\n", i), n);
        field.append(text.substr(i, end - i));
        record.push_back(std::move(field));
        i = end;
        if (i < n && text[i] == ',') {
            ++i;
            if (i == n)
                record.emplace_back(); // a comma at the very end leaves an empty field
            continue;
        }
        records.push_back(std::move(record));
        record = csv_record();
        record.reserve(records.back().size());
        at_record_start = true;
        if (i < n)
            i = after_line_end(text, i);
    }
    if (!record.empty())
        records.push_back(std::move(record));
    return records;
}

std::string csv_format(const csv_records& records) {
    std::string out;
    for (const auto& record : records) {
        if (record.size() == 1 && record[0].empty())
            out += "\"\"";
        for (std::size_t f = 0; f < record.size(); ++f) {
            if (f > 0)
                out += ',';
            if (needs_quotes(record[f]))
                append_quoted(out, record[f]);
            else
                out += record[f];
        }
        out += "\r\n";
    }
    return out;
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

csv_read_result csv_read_bytes(std::string_view bytes, text_encoding encoding) {
    csv_read_result result;
    decoded_text decoded = decode_text(bytes, encoding);
    if (!decoded.ok) {
        result.bad_offset = decoded.bad_offset;
        result.bad_line = line_of(bytes, decoded.bad_offset);
        return result;
    }
    result.records = csv_parse(decoded.text);
    result.ok = true;
    return result;
}
