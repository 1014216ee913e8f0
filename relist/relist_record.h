#pragma once
// Recording a fresh listing: one line in the relisting history and the changed row in
// the listing book. A fresh listing that is not recorded in the book would be listed
// again by a later round (the row would still name the bought listing), so the record
// is kept until both files have taken it: retried once a minute while a file is held
// open or refused, and kept in a small file in the data folder meanwhile, so that a
// program closed while the record is pending applies it at its next round.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "book/csv_text.h"
#include "book/safety_records.h"

// The history line's fields (history_record); the changed row, written by its key in
// col_id: its changed columns onto the row as the book holds it then, or whole when the
// book no longer holds it; the served line (served_record).
using relist_record = pending_record;

// Every bought listing is served once: its purchase relisted by one row. Two rows can
// name the same listing in col_current_id (a relisted copy taken into the book as a row of its
// own keeps its copy's ID there, like the row it was relisted from), so the row does not
// tell; relist_served.csv in the data folder does. One line per purchase served: the
// bought ID, the fresh listing's ID and the local date and time "%Y-%m-%d %H:%M:%S".
csv_record served_record(const std::string& bought_id, const std::string& new_id, wall_time t);
// The bought IDs served, each with its fresh listing's ID; none when the file cannot be
// read.
std::optional<std::map<std::string, std::string>> served_listings();
// Drops the lines no round can need any more, given the book's rows as read whole now: a
// purchase is served again only through a row that names its bought listing, so a line
// goes once no cell of any row names its bought ID and it was served more than
// served_kept_weeks ago (a book put back from an earlier copy names it again, and the
// weeks cover such a copy). A line without a readable time stays. Nothing is changed
// when the file cannot be read or rewritten; the next round tries again.
inline constexpr int served_kept_weeks = 8;
void served_prune(const csv_records& book, wall_time now);

// Rows of book (read whole just now) that a spreadsheet saved over the tool's record of
// their fresh listings (saved_over_rows): the tool's four columns are written back into
// the book's row, the seller's other edits kept, and into book, so that the live copy is
// served. Returns what to tell the seller of each: written back, or why not yet (the next
// round tries again, and book serves the live copy meanwhile).
std::vector<std::string> relist_restore_saved_over(csv_records& book);

// Keeps the record in the pending file, which must not be there yet: a record left there
// is written and removed at the start of a round, and listing stops while it cannot be,
// so one found here is never overwritten. None when kept, else the message to show.
std::optional<std::string> relist_pending_save(const relist_record& record);

struct pending_load {
    std::optional<relist_record> record; // the pending record, when there is one
    std::optional<std::string> trouble;  // the file is there but cannot be read
};
pending_load relist_pending_load();

// Writes what the files do not hold yet: the history line unless the history already
// holds the new ID (so it is written exactly once), the served line likewise (before
// the book, whose row then stops naming the bought listing), then the row into a freshly
// read book. Returns the message to show for the first file that did not take its part, or
// none when both did.
std::optional<std::string> relist_record_write(const relist_record& record);

// Writes the record, showing which file must be closed and retrying once a minute until
// both files hold it.
void relist_record_until_written(const relist_record& record);

// Removes the pending file once its record is written; none when gone, else the message
// to show.
std::optional<std::string> relist_pending_remove();

// Records a fresh listing made by the kept attempt for attempt_id (unconfirmed.h), kept
// before anything that a closing program could interrupt, since from here on the listing
// must reach the book, or a later round would list the item again: the record goes into
// the pending file, and the attempt is settled only once the record is kept there (or,
// when the pending file cannot be written, once the book and the history hold it). Then
// message, when there is one, is shown and the record written until both files hold it.
// None when every safety record took its part, else the first message to show.
std::optional<std::string> relist_record_fresh(const relist_record& record,
                                               const std::string& attempt_id,
                                               const std::string& message);

// At the start of a round: a record left pending by an earlier run is written first.
// None when nothing stands in the way of listing, else the message to show.
std::optional<std::string> relist_pending_apply();
