#pragma once
// The listing book shuppin.csv and the relisting history history.csv on disk: read
// whole, a row replaced by its key, rewritten whole without ever leaving a partial
// book, and tested for being held open by a spreadsheet. Every file is opened and
// closed within one call.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "book/csv_text.h"
#include "book/text_codec.h"

// Reads the whole file as CSV in the encoding: its records, header included, in file
// order. Never changes the file. A file that cannot be opened or is no plain file (a
// folder, a pipe), or that holds a byte the encoding cannot read, fails the whole read
// (see read_failure_text). A file larger than max_bytes is refused unread (too_large).
csv_read_result read_csv(const std::string& filename,
                         text_encoding encoding = text_encoding::shift_jis,
                         std::uintmax_t max_bytes = UINTMAX_MAX);

// The status line text for a failed read, naming the spreadsheet's row, the column's
// header and the bytes, such as "shuppin.csvの3行目、「自由メモ」の列に読み込めない文字が
// あります(「まとめ」の次、バイト85 40)".
std::string read_failure_text(const csv_read_result& result);

struct csv_write_result {
    bool ok = false;
    std::string bad_char; // when a character the encoding cannot hold was the cause
};

// Replaces the whole file with the records, written as CSV (csv_format) with CR LF
// after each record; every character must be encodable. The records go to a
// temporary file beside the file, which is flushed to disk and only then put in the
// file's place: a failure at any point (a character that cannot be encoded, a full
// disk, a crash, a file locked by a spreadsheet) leaves the old file whole.
csv_write_result write_csv(const std::string& filename, const csv_records& records,
                           text_encoding encoding = text_encoding::shift_jis);

// The same, as the rewrite of the file as_read holds (read_csv of the same file in the
// same encoding): what the records do not change keeps its bytes (csv_rewrite_bytes), so
// a book a spreadsheet saved stays as it saved it outside the changed fields.
csv_write_result write_csv(const std::string& filename, const csv_records& records,
                           const csv_read_result& as_read,
                           text_encoding encoding = text_encoding::shift_jis);

// The status line text for a failed rewrite, such as
// "shuppin.csvに書き込めない文字があります:～".
std::string write_failure_text(const std::string& filename, const csv_write_result& result);

// Replaces the first record of list whose field at key, with white space at both
// ends removed, equals the same field of data, likewise trimmed; appends data when
// none does. Traces each comparison as "{record's field}=>{data's field}" (the
// trimmed texts), then "match:{key}" or "not_match". A record without a field at
// key is not compared. Returns list.
// Given fields, a matched record takes only those fields of data (growing to hold
// them) and keeps the rest as it stands: what others wrote into it meanwhile survives.
csv_records& update_list(csv_records& list, const csv_record& data, std::size_t key,
                         std::span<const std::size_t> fields = {});

// What keeps a job from changing the file now.
enum class csv_hold {
    none,        // missing, or free to write
    spreadsheet, // held open by a spreadsheet program: the open for writing is refused
    lock_file,   // LibreOffice's lock file stands beside it: LibreOffice has it open, on
                 // Windows too, where it may not lock the file itself; or one that ended
                 // without closing it left the lock file behind
    read_only,   // marked read-only
};

// Tests the file without creating or changing it: read-only by its permission bits
// (the owner may not write it; Windows shows its read-only attribute so) or because
// this user may not write it; LibreOffice's lock file ".~lock.{name}#" beside it; held by
// a spreadsheet when the file cannot be opened for writing (Windows refuses the open
// while Excel holds it).
csv_hold csv_hold_check(const std::string& filename);

// LibreOffice's lock file of the file: ".~lock.{name}#" in its folder.
std::string csv_lock_file_of(const std::string& filename);

// The status line text for a hold of filename: "CSVファイルを閉じてからやり直して下さい"
// for a spreadsheet, the same naming the lock file and what to do when no spreadsheet
// has the file open, and its own text for a read-only file.
std::string csv_hold_text(csv_hold hold, const std::string& filename);

// True when nothing holds the file (csv_hold_check gives none).
bool csv_closed_check(const std::string& filename);

// The builder's write (and the history's): appends the fields as one plain line
// (plain_line, ended by line_end instead of LF) in Shift_JIS, with "〓" for a character
// it cannot hold; creates the file when missing. A file whose last line has no line
// end gets line_end first, so the new line never continues it. False when the write
// fails; the file is then cut back to what it held before, never left with part of
// the line.
bool append_plain_line(const std::string& filename, const csv_record& fields,
                       std::string_view line_end = "\n");
