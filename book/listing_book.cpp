/*
 * Reads CSV files whole, changes records in memory and puts files back whole, or appends a single
 * line. A rewrite runs from read_csv through update_list to write_csv, and the overload taking the
 * earlier read result uses its bytes to keep unchanged parts as they were. csv_hold_check tells
 * beforehand whether the file can be written, though its answer holds just for that moment.
 * Failures come back as result values, which read_failure_text, write_failure_text and
 * csv_hold_text turn into words for the user.
 */
#include "book/listing_book.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/text.h"
#include "base/text_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

csv_read_result read_csv(const std::string& filename, text_encoding encoding,
                         std::uintmax_t max_bytes) {
    csv_read_result result;
    bool too_large = false;
    // whole_file gives no bytes both for a file it cannot read and for one over the limit;
    // too_large tells the two apart.
    if (std::optional<std::string> bytes = whole_file(filename, max_bytes, too_large)) {
        result = csv_read_bytes(*bytes, encoding);
        // The raw bytes are kept on success alone, for the write_csv overload that rewrites from
        // them.
        if (result.ok)
            result.bytes = std::move(*bytes);
    } else
        result.not_opened = !too_large;
    // Set after the branches because the result of csv_read_bytes replaces the whole struct.
    result.too_large = too_large;
    result.file_name = file_name_of(filename);
    return result;
}

namespace {

std::string hex_bytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // Made unsigned first: a byte such as 0x85 may be negative as a plain char, and its shift
        // would then index before the digits. 0x85 0x40 becomes "85 40".
        const auto b = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

} // namespace

std::string read_failure_text(const csv_read_result& result) {
    // These two cases end early because no cell was looked at, so the row, column and byte members
    // say nothing.
    if (result.too_large)
        return result.file_name + "が大きすぎるため読み込めません";
    if (result.not_opened)
        return result.file_name + "を読み込めませんでした";
    // bad_column counts from 0 while people count from 1, so index 2 without a header name is
    // shown as column 3.
    const std::string column = result.bad_header.empty()
                                   ? std::to_string(result.bad_column + 1) + "列目"
                                   : "「" + result.bad_header + "」の列";
    const std::string where =
        result.bad_cell_before.empty() ? "セルの先頭" : "「" + result.bad_cell_before + "」の次";
    std::string text = result.file_name + "の" + std::to_string(result.bad_row) + "行目、" +
                       column + "に読み込めない文字があります(" + where + "、バイト" +
                       hex_bytes(result.bad_bytes) + ")";
    if (result.looks_utf8)
        text += "\nUTF-8で保存されています。文字コードを日本語(Shift_JIS)にして保存し直して下さい";
    return text;
}

csv_write_result write_csv(const std::string& filename, const csv_records& records,
                           text_encoding encoding) {
    text_buffer bytes;
    std::string bad_char;
    // The whole text is encoded in memory first, so a character that does not fit is reported
    // before the file is touched.
    if (!csv_encode_into(records, encoding, bytes, bad_char))
        return {.ok = false, .bad_char = bad_char};
    return {.ok = write_whole_file(filename, bytes.text()), .bad_char = {}};
}

csv_write_result write_csv(const std::string& filename, const csv_records& records,
                           const csv_read_result& as_read, text_encoding encoding) {
    // as_read must come from a successful read, since its bytes are empty otherwise, and must
    // still hold the records as they were read: the comparison with the new ones decides which
    // bytes can stay.
    const encoded_text encoded =
        csv_rewrite_bytes(as_read.bytes, as_read.records, records, encoding);
    if (!encoded.ok)
        return {.ok = false, .bad_char = encoded.bad_char};
    return {.ok = write_whole_file(filename, encoded.bytes), .bad_char = {}};
}

std::string write_failure_text(const std::string& filename, const csv_write_result& result) {
    // A bad character is the more exact cause and is named first; an empty bad_char means that the
    // file itself could not be replaced.
    if (!result.bad_char.empty())
        return file_name_of(filename) + "に書き込めない文字があります:" + result.bad_char;
    return file_name_of(filename) + "を書き換えられませんでした";
}

namespace {

void take_fields(csv_record& record, const csv_record& data, std::span<const std::size_t> fields) {
    // No fields named means the whole record is replaced, its length included.
    if (fields.empty()) {
        record = data;
        return;
    }
    for (const std::size_t field : fields) {
        // A field that data does not have leaves the record's own cell alone instead of blanking
        // it.
        if (field >= data.size())
            continue;
        // Naming field 5 for a record of 3 cells grows it to 6 before the cell is set.
        if (field >= record.size())
            record.resize(field + 1);
        record.set(field, data[field]);
    }
}

} // namespace

csv_records& update_list(csv_records& list, const csv_record& data, std::size_t key,
                         std::span<const std::size_t> fields) {
    // Data without a field at key matches nothing and is appended. A key that is present but blank
    // does count, and matches the first record whose own key is blank.
    const bool has_key = key < data.size();
    const std::string_view wanted = has_key ? trim_space(data[key]) : std::string_view();
    // The comparisons go out as one trace: a long book would otherwise flush a line
    // per record.
    std::string traces;
    // An estimate, not a limit: a line takes both texts and 3 more characters, so a 10-character
    // key reserves 28 per record where 23 are used if the texts are equally long.
    traces.reserve(list.size() * (2 * wanted.size() + 8));
    for (csv_record& record : list) {
        if (key >= record.size())
            continue;
        const std::string_view field = trim_space(record[key]);
        traces.append(field).append("=>").append(wanted).append("\n");
        if (has_key && field == wanted) {
            take_fields(record, data, fields);
            trace(traces + "match:" + std::to_string(key));
            return list;
        }
    }
    list.push_back(data);
    trace(traces + "not_match");
    return list;
}

namespace {

// The owner may not write the file (so a file manager or Windows marks it read-only),
// or this user may not: root writes whatever the bits say, so they are read, not
// merely tried.
bool is_read_only(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::perms perms = std::filesystem::status(path, error).permissions();
    if (!error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return true;
#ifndef _WIN32
    // access also covers rights the owner bit does not show, such as a file of another user or a
    // read-only file system. Other errors do not count as read-only.
    if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        return true;
#endif
    return false;
}

} // namespace

csv_hold csv_hold_check(const std::string& filename) {
    const std::filesystem::path path = fs_path(filename);
    std::error_code error;
    // A missing file holds up nobody, since a write can create it.
    if (!std::filesystem::exists(path, error))
        return csv_hold::none;
    // Tested before the probe below, because a read-only file would refuse that open too and be
    // reported as held by a spreadsheet.
    if (is_read_only(path))
        return csv_hold::read_only;
    if (std::filesystem::exists(fs_path(csv_lock_file_of(filename)), error))
        return csv_hold::lock_file;
    // Opened for reading and writing rather than appending, so that a file removed
    // meanwhile is not created again.
    std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
    return probe.is_open() ? csv_hold::none : csv_hold::spreadsheet;
}

std::string csv_lock_file_of(const std::string& filename) {
    // For shuppin.csv this gives ".~lock.shuppin.csv#" in the same folder.
    return path_text(fs_path(filename).parent_path() /
                     fs_path(".~lock." + file_name_of(filename) + "#"));
}

std::string csv_hold_text(csv_hold hold, const std::string& filename) {
    std::string text;
    switch (hold) {
    case csv_hold::none:
        break;
    case csv_hold::spreadsheet:
        text = "CSVファイルを閉じてからやり直して下さい";
        break;
    case csv_hold::lock_file:
        text = "CSVファイルを閉じてからやり直して下さい\n" + file_name_of(filename) +
               "の横にLibreOfficeのロックファイル" + file_name_of(csv_lock_file_of(filename)) +
               "があります。LibreOfficeで開いていないのに残っている場合(LibreOfficeが異常終了した"
               "とき)は、そのファイルを削除して下さい";
        break;
    case csv_hold::read_only:
        text =
            "CSVファイルが読み取り専用になっています\n読み取り専用を解除してからやり直して下さい";
        break;
    }
    return text;
}

bool csv_closed_check(const std::string& filename) {
    return csv_hold_check(filename) == csv_hold::none;
}

namespace {

// The file's last byte ends a line (or the file is empty or missing).
bool ends_in_line_break(const std::filesystem::path& path, std::uintmax_t size) {
    // Returns before size - 1 could wrap round to a huge offset.
    if (size == 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - 1));
    // A failed read gives end of file, which is no line end, so the caller then puts a line end
    // first.
    const int last = in.get();
    return last == '\n' || last == '\r';
}

} // namespace

bool append_plain_line(const std::string& filename, const csv_record& fields,
                       std::string_view line_end) {
    std::string text = plain_line(fields);
    text.pop_back(); // plain_line's LF
    text += line_end;
    const encoded_text line = encode_text(text, unencodable::replace);

    const std::filesystem::path path = fs_path(filename);
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    // The size before the append is the point to cut back to if the write fails. That is right
    // only while nothing else appends to the file in between.
    const std::uintmax_t old_size = existed ? std::filesystem::file_size(path, error) : 0;
    if (error)
        return false;
    std::string bytes;
    // The missing line end and the new line go out in one write, so a failure undoes both
    // together.
    if (!ends_in_line_break(path, old_size))
        bytes = line_end;
    bytes += line.bytes;

    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so that a failure of the last flush is seen as well.
    if (!out.fail())
        return true;
    // A full disk may have taken part of the line: back to the old end.
    if (existed)
        std::filesystem::resize_file(path, old_size, error);
    else
        std::filesystem::remove(path, error);
    return false;
}
