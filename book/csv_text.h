#pragma once
// CSV text of the listing book and the relisting history, without files: the lenient
// reader, the quoting writer and the builder's plain lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "book/csv_record.h"
#include "book/text_codec.h"

// Reads records leniently, the way spreadsheets and hand edits leave them:
// - a field that begins with a double quote is quoted: a doubled quote in it is one
//   quote, commas and line breaks in it belong to it, and text after its closing
//   quote, up to the next comma or line end, joins it;
// - in a field that does not begin with a quote, a quote is an ordinary character;
// - a line that holds nothing is a record with no fields;
// - CR LF, LF and CR each end a record outside a quoted field.
csv_records csv_parse(std::string_view text);

// Where a record and its fields stand in the bytes of a file: a field from its first
// byte (its opening quote, if any) to the comma or line end after it, a record from its
// first byte to just past its line end (content_end is where its line end begins).
struct csv_field_span {
    std::size_t begin = 0;
    std::size_t end = 0;
};
struct csv_record_span {
    std::size_t begin = 0;
    std::size_t content_end = 0;
    std::size_t end = 0;
    std::vector<csv_field_span> fields;
};
using csv_layout = std::vector<csv_record_span>;

// Writes records as CSV: a field holding a comma, a quote, CR or LF is quoted, with
// its quotes doubled; each record ends in CR LF. A record of one empty field is
// written as "" so that it reads back as such and not as an empty line.
std::string csv_format(const csv_records& records);

// csv_format straight into the encoding's bytes, in one pass: what
// encode_text(csv_format(records), unencodable::fail, encoding) gives.
encoded_text csv_encode(const csv_records& records, text_encoding encoding);
// csv_encode into out, from its start, for a writer that takes the bytes from there: a
// large book's bytes are not copied. False, with bad_char named, as csv_encode.
bool csv_encode_into(const csv_records& records, text_encoding encoding, text_buffer& out,
                     std::string& bad_char);

// The builder's form of a line: the fields joined with commas, never quoted, and LF.
std::string plain_line(const csv_record& fields);

struct csv_read_result {
    bool ok = false;
    csv_records records;         // header included, in file order; empty on failure
    std::string bytes;           // the file's bytes as read_csv read them, for a rewrite
    std::string file_name;       // the file's own name, for messages
    bool not_opened = false;     // the file could not be opened or read
    bool too_large = false;      // the file is larger than the reader takes
    std::size_t bad_offset = 0;  // offset of the first byte that cannot be decoded
    std::size_t bad_row = 0;     // 1-based record of that byte, the spreadsheet's row
    std::size_t bad_column = 0;  // 0-based field of that byte
    std::string bad_header;      // the first record's text for that field, when there is one
    std::string bad_bytes;       // the byte, with its trail byte when it leads a pair
    std::string bad_cell_before; // the end of what the cell reads before that byte
    bool looks_utf8 = false;     // the whole file is UTF-8 (saved in the wrong encoding)
};

// Decodes the whole bytes of a file and parses them. A byte the encoding cannot read
// fails the whole read and names its line (CR LF, LF and CR each end a line), its row
// and column and what the cell holds before it.
csv_read_result csv_read_bytes(std::string_view bytes,
                               text_encoding encoding = text_encoding::shift_jis);

// The bytes of records in the encoding, as the rewrite of a file that held old_bytes,
// read as old_records, so that a spreadsheet's file keeps what the tool does not change:
// a record equal to the old one in its place keeps its bytes; a changed one keeps its
// unchanged fields' bytes (their quotes, a character's other code) and its line end,
// its other fields written as csv_format writes them; a record after the old ones is
// written as csv_format writes it. Fails at a character the encoding cannot hold.
encoded_text csv_rewrite_bytes(std::string_view old_bytes, const csv_records& old_records,
                               const csv_records& records, text_encoding encoding);
