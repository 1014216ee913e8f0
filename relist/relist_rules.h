#pragma once
// The rules of the builder, the round and the loop that need no browser, no window and
// no file: which rows are relisting candidates, how a row changes after a fresh
// listing, the relisting marker of a new row, the history line of a fresh listing,
// quiet hours and the random wait between rounds. The files' layouts are the book
// layer's (book/book_format.h, book/history.h).
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "book/book_format.h"
#include "book/csv_text.h"

// A row with relistings left, under the product ID of its live listing (col_current_id).
struct relist_candidate {
    long long made = 0; // col_made: relistings made so far
    std::string price;  // col_relist_price as read: typed into the sell form unchanged
    csv_record row;     // the whole row, changed in place after each fresh listing
};
using relist_candidates = std::map<std::string, relist_candidate>;

// A row of the book that the round cannot read, so never relists: its line in the file
// (the spreadsheet's row number, the header being 1), its product ID and why.
struct skipped_row {
    std::size_t line = 0;
    std::string pid;
    std::string why;
};

// The candidates of a book, header included: a row whose col_wanted and col_made are
// whole numbers with col_wanted minus col_made above 0. A later row with the same
// col_current_id replaces an earlier candidate; a row that is no candidate never removes
// one. Blank records are passed over; a row ending before col_made or whose counts are
// not whole numbers is skipped and, when skipped is given, added to it. Traces each
// row's verdict.
relist_candidates relist_candidates_of(const csv_records& book,
                                       std::vector<skipped_row>* skipped = nullptr);

// The rows relist_candidates_of skips, without its traces.
std::vector<skipped_row> skipped_rows_of(const csv_records& book);

// The status text that names a skipped row.
std::string skipped_row_text(const skipped_row& row);

// The columns a fresh listing changes in its row.
inline constexpr std::size_t relist_changed_columns[] = {col_current_id, col_id_history, col_made,
                                                         col_relist_time};

// After a fresh listing new_id at time_text ("%m/%d %H:%M"): col_current_id the new ID,
// col_id_history its old text, "," and the new ID, col_made one more, col_relist_time
// the time.
void relist_candidate_change(relist_candidate& candidate, const std::string& new_id,
                             const std::string& time_text);

// A row that a spreadsheet saved over the tool's record of its fresh listings (the seller
// had the book open while the round rewrote it): its col_current_id names a bought
// listing served already (served: bought ID -> fresh ID), and no row's col_id_history
// holds that fresh listing after its first ID. row is the row with the tool's four
// columns written back, as a fresh listing writes them, down the chain of fresh listings
// served since (fresh_ids, in order); made_times gives each fresh ID's col_relist_time
// (a fresh ID missing from it keeps the row's). The seller's other edits stay.
struct saved_over_row {
    std::size_t index = 0;
    csv_record row;
    std::vector<std::string> fresh_ids;
};
std::vector<saved_over_row> saved_over_rows(const csv_records& book,
                                            const std::map<std::string, std::string>& served,
                                            const std::map<std::string, std::string>& made_times);

// The marketplace's public page of the listing id (https, the marketplace host, then the
// path "/jp/items/{id}/").
std::string public_item_url(const std::string& id);

// That address around the ID, for a page that links thousands of listings:
// public_item_url(id) is before + id + after.
struct item_url_parts {
    std::string before;
    std::string after;
};
item_url_parts public_item_url_parts();

// The relisting history record of a fresh listing new_id made at t.
csv_record history_record(wall_time t, const std::string& new_id);

// The marker of a new row: col_id of the first record whose col_id_history holds pid
// anywhere inside it (a text search: m12 is found in "m123"), else "無し".
std::string relisting_marker(const csv_records& book, const std::string& pid);

// The quiet-hours field holds hour_text among its comma-separated texts, compared
// exactly: "01" and " 1" never match "1".
bool quiet_hour(std::string_view field, std::string_view hour_text);

// The wait between rounds for a draw r in [0, 1): span plus addition times r, its
// fraction cut off toward zero.
long long loop_wait_seconds(long long span, long long addition, double r);

// path with every "/" turned into a backslash and no separator at its end (but a drive's
// own, "C:\"), as Explorer takes it. A path with a space is passed in quotes, and one
// ending in a backslash would then end in \" (a quote to Explorer) or, as Qt quotes it,
// with the backslash after the closing quote; Explorer opens neither as the folder.
std::string explorer_path(std::string path);
