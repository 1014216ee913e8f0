#pragma once
// The listing book's layout: its columns, its header, a row as the round reads it and
// the row the builder writes for a new item, with that row's write and its retry. What
// the rows mean for relisting (which are candidates, which marker a new row gets) is
// the relisting layer's.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "book/csv_text.h"

// Columns of a listing book row, counted from 0.
inline constexpr std::size_t col_number = 0;       // ナンバー
inline constexpr std::size_t col_id = 1;           // 商品ID, the row's key
inline constexpr std::size_t col_title = 2;        // タイトル
inline constexpr std::size_t col_like = 3;         // いいね数
inline constexpr std::size_t col_price = 4;        // 現在価格
inline constexpr std::size_t col_relist_price = 5; // [設定]自動出品価格
inline constexpr std::size_t col_current_id = 6;   // 現在の商品ID
inline constexpr std::size_t col_id_history = 7;   // 商品ID履歴
inline constexpr std::size_t col_wanted = 8;       // [設定]自動出品回数
inline constexpr std::size_t col_made = 9;         // 自動出品実績
inline constexpr std::size_t col_relist_time = 10; // 自動出品日時
inline constexpr std::size_t col_added_time = 11;  // データ追加日時
inline constexpr std::size_t col_marker = 12;      // 再出品商品判定
inline constexpr std::size_t col_memo = 13;        // 自由メモ
// The seller's care for an item that does not sell, optional: a book without these
// columns, or with them empty, is relisted as before.
inline constexpr std::size_t col_cut_step = 14;     // [設定]値下げ額
inline constexpr std::size_t col_cut_floor = 15;    // [設定]最低価格
inline constexpr std::size_t col_cut_interval = 16; // [設定]値下げ間隔日数
inline constexpr std::size_t col_refresh_days = 17; // [設定]再出品日数
inline constexpr std::size_t book_columns = 18;
// A spreadsheet saving the book as CSV drops a row's empty cells at its end; a row
// holds what the round needs when it reaches col_made, and its missing fields are empty.
inline constexpr std::size_t book_columns_needed = col_made + 1;
// The largest relisting count (col_wanted, col_made) a row may hold; counts run from 0.
inline constexpr long long book_count_max = 999'999;

// The header line the builder writes when it creates the book.
extern const csv_record book_header;

// The header row: its col_wanted names the relisting count.
bool is_book_header(const csv_record& record);

// record as a row of book_columns fields, its missing trailing fields empty; none when
// it ends before col_made.
std::optional<csv_record> book_row_of(const csv_record& record);

// What the builder keeps of a new item's page.
struct kept_item {
    std::string pid;
    std::string title; // as builder_title keeps it
    std::string like;
    std::string price; // digits only
};

// The builder's row for a new item: book_columns fields, col_memo and the four settings
// after it empty. A title that
// begins with a double quote is written as a quoted field, so that it reads back as it
// was; every other field stands as it is.
csv_record builder_row(long long number, const kept_item& item, const std::string& build_time,
                       const std::string& marker);

// The title as the builder keeps it: every "," removed (a full-width comma stays), every
// line break (CR LF, CR or LF) a space, since the builder's plain line cannot hold one,
// and every character Shift_JIS (code page 932) cannot hold, an emoji or "♡", replaced
// by "〓": the rest of the title stays.
std::string builder_title(std::string_view title);

// Appends the builder's row for item to the book. A row the disk refuses is written
// once more with a title that says so; a second refusal ends the job.
void builder_row_append(long long number, const kept_item& item, const std::string& build_time,
                        const std::string& marker);
