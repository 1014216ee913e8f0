#pragma once
// The record of the care for listings that do not sell, relist_unsold.csv in the data
// folder (UTF-8 CSV, replaced whole or not at all): when each live listing went on sale
// and was last changed by the tool, with full dates since the book's times have no year;
// the price cuts made per day, which share the daily cap with the fresh listings; and
// each fresh copy whose old listing still awaits its delete. A record that cannot be read
// whole is unreadable, never taken as empty: an empty one would start every interval
// again and forget an old listing still on sale beside its copy.
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "book/safety_records.h"

// A row's live listing as the tool knows it.
struct unsold_listing {
    std::string row_id;     // the row's col_id
    std::string listing_id; // its live listing (col_current_id)
    wall_time on_sale;      // when it went on sale, or when the tool first saw it
    wall_time last_change;  // its last cut, or on_sale
};

// A fresh copy on sale beside the listing it replaces, until that one is deleted.
struct unsold_delete {
    std::string row_id;
    std::string old_id;
    std::string new_id;
};

struct unsold_record {
    std::vector<unsold_listing> listings;
    std::map<std::string, int> cuts_by_day; // "%Y%m%d" -> price cuts made that day
    std::vector<unsold_delete> deletes;
};

struct unsold_read {
    record_state state = record_state::absent;
    unsold_record record; // when read (absent: empty)
    std::string why;      // when unreadable, for the seller
};

// One line per fact: "listing,{row},{listing},{on sale},{last change}" (seconds since the
// epoch), "cuts,{YYYYmmdd},{count}", "delete,{row},{old},{new}".
unsold_read unsold_record_read();
// Replaces the file; none when written, else what is wrong and what to do.
std::optional<std::string> unsold_record_write(const unsold_record& record);

// text can stand in the record as a row's or a listing's ID: not empty, and without a
// space, a comma, a quote or a line break, which the reader refuses.
bool unsold_id_usable(std::string_view text);

// The listing of row_id in the record, or null.
unsold_listing* unsold_listing_of(unsold_record& record, const std::string& row_id);
