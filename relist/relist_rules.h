#pragma once
// The rules of the builder, the round and the loop that need no browser, no window and
// no file: which rows are relisting candidates, how a row changes after a fresh
// listing, the relisting marker of a new row, the builder's row, the history record,
// quiet hours and the random wait between rounds.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "book/csv_text.h"

// Columns of a listing book row, counted from 0.
inline constexpr std::size_t col_number = 0;       // ナンバー
inline constexpr std::size_t col_id = 1;           // 商品ID, the row's key
inline constexpr std::size_t col_title = 2;        // タイトル
inline constexpr std::size_t col_relist_price = 5; // [設定]自動出品価格
inline constexpr std::size_t col_current_id = 6;   // 現在の商品ID
inline constexpr std::size_t col_id_history = 7;   // 商品ID履歴
inline constexpr std::size_t col_wanted = 8;       // [設定]自動出品回数
inline constexpr std::size_t col_made = 9;         // 自動出品実績
inline constexpr std::size_t col_relist_time = 10; // 自動出品日時
inline constexpr std::size_t book_columns = 14;
// A spreadsheet saving the book as CSV drops a row's empty cells at its end; a row
// holds what the round needs when it reaches column 10, and its missing fields are empty.
inline constexpr std::size_t book_columns_needed = 10;

// The header line the builder writes when it creates the book.
extern const csv_record book_header;

// A row with relistings left, under the product ID of its live listing (column 7).
struct relist_candidate {
    long long made = 0; // column 10: relistings made so far
    std::string price;  // column 6 as read: typed into the sell form unchanged
    csv_record row;     // the whole row, changed in place after each fresh listing
};
using relist_candidates = std::map<std::string, relist_candidate>;

// record as a row of fourteen fields, its missing trailing fields empty; none when it
// ends before column 10.
std::optional<csv_record> book_row_of(const csv_record& record);

// A row of the book that the round cannot read, so never relists: its line in the file
// (the spreadsheet's row number, the header being 1), its product ID and why.
struct skipped_row {
    std::size_t line = 0;
    std::string pid;
    std::string why;
};

// The candidates of a book, header included: a row whose columns 9 and 10 are whole
// numbers with 9 minus 10 above 0. A later row with the same column 7 replaces an
// earlier candidate; a row that is no candidate never removes one. Blank records are
// passed over; a row ending before column 10 or whose counts are not whole numbers is
// skipped and, when skipped is given, added to it. Traces each row's verdict.
relist_candidates relist_candidates_of(const csv_records& book,
                                       std::vector<skipped_row>* skipped = nullptr);

// The status text that names a skipped row.
std::string skipped_row_text(const skipped_row& row);

// The columns a fresh listing changes in its row: 7, 8, 10 and 11.
inline constexpr std::size_t relist_changed_columns[] = {col_current_id, col_id_history, col_made,
                                                         col_relist_time};

// After a fresh listing new_id at time_text ("%m/%d %H:%M"): column 7 the new ID,
// column 8 its old text, "," and the new ID, column 10 one more, column 11 the time.
void relist_candidate_change(relist_candidate& candidate, const std::string& new_id,
                             const std::string& time_text);

// The marketplace's public page of the listing id (https, the marketplace host, then the
// path "/jp/items/{id}/").
std::string public_item_url(const std::string& id);

// The relisting history record of a fresh listing new_id made at t.
csv_record history_record(wall_time t, const std::string& new_id);

// The marker of a new row: column 2 of the first record whose column 8 holds pid
// anywhere inside it (a text search: m12 is found in "m123"), else "無し".
std::string relisting_marker(const csv_records& book, const std::string& pid);

// What the builder keeps of a new item's page.
struct kept_item {
    std::string pid;
    std::string title; // commas removed, only what Shift_JIS holds
    std::string like;
    std::string price; // digits only
};

// The builder's row for a new item: fourteen fields, the last empty. A title that
// begins with a double quote is written as a quoted field, so that it reads back as it
// was; every other field stands as it is.
csv_record builder_row(long long number, const kept_item& item, const std::string& build_time,
                       const std::string& marker);

// The title as the builder keeps it: every "," removed (a full-width comma stays), every
// line break (CR LF, CR or LF) a space, since the builder's plain line cannot hold one,
// and every character Shift_JIS cannot hold dropped.
std::string builder_title(std::string_view title);

// The quiet-hours field holds hour_text among its comma-separated texts, compared
// exactly: "01" and " 1" never match "1".
bool quiet_hour(std::string_view field, std::string_view hour_text);

// The wait between rounds for a draw r in [0, 1): span plus addition times r, its
// fraction cut off toward zero.
long long loop_wait_seconds(long long span, long long addition, double r);

// path with every "/" turned into a backslash, as Explorer takes it.
std::string explorer_path(std::string path);
