#pragma once
// The relisting loop's two safety records in the data folder, UTF-8 CSV, each replaced
// whole or not at all: the pending record relist_pending.csv (a fresh listing not yet
// in the book and the history) and the unconfirmed attempts relist_unconfirmed.csv
// (submits whose listing may have been made without its link showing). Their file
// formats live here alone; the round, the loop and anything that shows them call these.
// A record that cannot be read whole is reported as unreadable, never as absent or
// partly read: each guards against listing an item twice.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "book/csv_text.h"

// No safety record grows near this; a larger file is refused unread rather than read
// into memory whole.
inline constexpr std::uintmax_t safety_record_max_bytes = 16 * 1024 * 1024;

enum class record_state {
    absent,     // no file: nothing is kept
    read,       // read whole
    unreadable, // there, but not read (why says what is wrong)
};

// A record file of the data folder as read: read whole (UTF-8 CSV, safety_record_max_bytes
// at most), or why not; a missing file is absent.
struct record_file_read {
    record_state state = record_state::absent;
    csv_records records; // when read
    std::string why;     // when unreadable, for the seller
};
record_file_read record_file_read_whole(const std::string& path);
// Replaces the file with the records, whole or not at all; none when written, else what
// is wrong and what to do.
std::optional<std::string> record_file_write(const std::string& path, const csv_records& records);

// The pending record: the history line's fields, the changed book row and the served
// line (empty in a record kept by an earlier version, which kept none).
struct pending_record {
    csv_record history;
    csv_record row;
    csv_record served = {};
};

struct pending_read {
    record_state state = record_state::absent;
    pending_record record; // when read
    std::string why;       // when unreadable, for the seller
};
// Two or three records: the history line's four fields, the row, the served line.
pending_read pending_record_read();
// Replaces the file; none when written, else what is wrong and what to do.
std::optional<std::string> pending_record_write(const pending_record& record);
// Removes the file (a missing one is no failure); as pending_record_write.
std::optional<std::string> pending_record_remove();

// One submit whose listing was not confirmed.
struct unconfirmed_attempt {
    std::string bought_id; // the bought listing the attempt relisted
    wall_time time;        // when the form was submitted
    std::string title;     // the title typed, as the item reader read it
    // Kept by an earlier version, which knew the title alone: the fields below are
    // empty then.
    bool title_only = false;
    // What the copy's page shows when it is this attempt's listing, as the item reader
    // reads it: the price typed (digits), the number of photos, the category (its levels
    // one per line) and the description.
    std::string price;
    std::size_t photos = 0;
    std::string category;
    std::string explain;
    // The listings the seller had when the form was submitted: none of them is its copy.
    std::set<std::string> seen;
};

struct unconfirmed_read {
    record_state state = record_state::absent;
    std::vector<unconfirmed_attempt> attempts; // when read, in file order
    std::string why;                           // when unreadable, for the seller
};
// One record per attempt: bought ID, seconds since the epoch, title, price, photos,
// category, description, the seen product IDs joined by spaces; a record of an earlier
// version holds the first three alone.
unconfirmed_read unconfirmed_attempts_read();
// Replaces the file with the attempts, or removes it when there are none; none when
// done, else what is wrong and what to do.
std::optional<std::string>
unconfirmed_attempts_write(const std::vector<unconfirmed_attempt>& attempts);

// A copy of the file beside it, "{name}_unreadable_{YYYYmmdd_HHMMSS}{extension}", made
// unless one with the same bytes is there already: the seller may remove or repair the
// file, and what it held stays. Returns the copy's name, or none when it cannot be made.
std::optional<std::string> keep_unreadable_copy(const std::string& path);
