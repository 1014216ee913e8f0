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

#include "base/clock.h"
#include "book/csv_text.h"

struct relist_record {
    csv_record history;     // the history line's fields (history_record)
    csv_record row;         // the changed row, written by its key in column 2: its changed
                            // columns onto the row as the book holds it then, or whole when
                            // the book no longer holds it
    csv_record served = {}; // the served line (served_record); empty in a record kept by an
                            // earlier version, which did not keep one
};

// Every bought listing is served once: its purchase relisted by one row. Two rows can
// name the same listing in column 7 (a relisted copy taken into the book as a row of its
// own keeps its copy's ID there, like the row it was relisted from), so the row does not
// tell; relist_served.csv in the data folder does. One line per purchase served: the
// bought ID, the fresh listing's ID and the local date and time "%Y-%m-%d %H:%M:%S".
std::string relist_served_path();
csv_record served_record(const std::string& bought_id, const std::string& new_id, wall_time t);
// The bought IDs served, each with its fresh listing's ID; none when the file cannot be
// read.
std::optional<std::map<std::string, std::string>> served_listings();

// The file that keeps a pending record: relist_pending.csv in the data folder.
std::string relist_pending_path();

// Keeps the record in the pending file (replaced whole or not at all); false when the
// disk refuses it.
bool relist_pending_save(const relist_record& record);
// The pending record, when there is one.
std::optional<relist_record> relist_pending_load();

// Writes what the files do not hold yet: the history line unless the history already
// holds the new ID (so it is written exactly once), the served line likewise (before
// the book, whose row then stops naming the bought listing), then the row into a freshly
// read book. Returns the message to show for the first file that did not take its part, or
// none when both did.
std::optional<std::string> relist_record_write(const relist_record& record);

// Writes the record, showing which file must be closed and retrying once a minute until
// both files hold it; then removes the pending file.
void relist_record_until_written(const relist_record& record);

// At the start of a round: a record left pending by an earlier run is written first.
void relist_pending_apply();
