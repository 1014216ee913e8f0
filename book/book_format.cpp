/*
 * Defines the layout of the listing book and turns CSV records and newly found items into its
 * rows. Records read from the book are told apart by is_book_header and brought to full width by
 * book_row_of. New items go the other way: builder_row_append lays one out through builder_row and
 * appends it to the book. Neither calls builder_title, so a title has to be cleaned before it gets
 * there.
 */
#include "book/book_format.h"

#include "base/job_end.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "book/text_codec.h"

// The names stand in the order of the col_ indices, so a column moved here must move there too.
const csv_record book_header = {"ナンバー",
                                "商品ID",
                                "タイトル",
                                "いいね数",
                                "現在価格",
                                "[設定]自動出品価格",
                                "現在の商品ID",
                                "商品ID履歴",
                                "[設定]自動出品回数",
                                "自動出品実績",
                                "自動出品日時",
                                "データ追加日時",
                                "再出品商品判定",
                                "自由メモ",
                                "[設定]値下げ額",
                                "[設定]最低価格",
                                "[設定]値下げ間隔日数",
                                "[設定]再出品日数"};

// Matches on part of one heading, so changes to the other headings do not matter; the size check
// keeps the index in range.
bool is_book_header(const csv_record& record) {
    return record.size() > col_wanted && record[col_wanted].find("自動出品") != std::string::npos;
}

// A record below the needed width gives nullopt; one between that and the full width is padded
// with empty fields, and a longer one keeps its extra fields.
std::optional<csv_record> book_row_of(const csv_record& record) {
    if (record.size() < book_columns_needed)
        return std::nullopt;
    csv_record row = record;
    if (row.size() < book_columns)
        row.resize(book_columns);
    return row;
}

csv_record builder_row(long long number, const kept_item& item, const std::string& build_time,
                       const std::string& marker) {
    // A leading quote would make a CSV reader take the field as quoted, so the title is wrapped
    // and its quotes doubled: "A"b becomes """A""b". Quotes further in, as in A"b, are left alone.
    std::string title = item.title;
    if (title.starts_with('"')) {
        std::string quoted = "\"";
        for (char c : title)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        title = quoted + "\"";
    }
    const auto price = whole_number(item.price);
    // Assigned from a string: GCC 12 optimizing a literal's assignment here reports an
    // overlap that cannot happen (its bug 105329).
    const std::string zero = "0";
    // Columns not set below, such as the memo and the price cut settings, stay empty.
    csv_record row(book_columns);
    row.set(col_number, std::to_string(number));
    row.set(col_id, item.pid);
    row.set(col_title, title);
    row.set(col_like, item.like);
    row.set(col_price, item.price);
    // A price that does not parse leaves this setting empty, while col_price keeps the text as it
    // came.
    row.set(col_relist_price, price ? std::to_string(*price) : std::string());
    row.set(col_current_id, item.pid);
    row.set(col_id_history, item.pid);
    row.set(col_wanted, zero);
    row.set(col_made, zero);
    row.set(col_relist_time, zero);
    row.set(col_added_time, build_time);
    row.set(col_marker, marker);
    return row;
}

// Keeps the title on one line and in one field: "a,b\r\nc" becomes "ab c".
std::string builder_title(std::string_view title) {
    std::string kept_text;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == ',')
            continue;
        if (c == '\r' && i + 1 < title.size() && title[i + 1] == '\n')
            continue; // CR LF is one line break
        kept_text += c == '\r' || c == '\n' ? ' ' : c;
    }
    // The round trip through the encoding returns the title with its replacements already made.
    const encoded_text kept = encode_text(kept_text, unencodable::replace);
    return decode_text(kept.bytes).text;
}

namespace {

const char* const glb_unreadable_title =
    "取得失敗(商品タイトルに不正な文字列がある可能性があります)";

} // namespace

void builder_row_append(long long number, const kept_item& item, const std::string& build_time,
                        const std::string& marker) {
    if (append_plain_line(glb_shuppin_path, builder_row(number, item, build_time, marker)))
        return;
    // Any failed append is tried once more with a placeholder title, keeping the item's ID and
    // price; a second failure ends in job_fail.
    kept_item retitled = item;
    retitled.title = glb_unreadable_title;
    if (!append_plain_line(glb_shuppin_path, builder_row(number, retitled, build_time, marker)))
        job_fail(file_name_of(glb_shuppin_path) + "に書き込めませんでした:" + item.pid);
}
