#include "relist/relist_rules.h"

#include "base/config.h"
#include "base/numbers.h"
#include "base/status.h"
#include "base/text.h"
#include "book/history.h"
#include "marketplace/site.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A record of empty fields only: a blank line, or one a spreadsheet filled with commas.
bool is_blank(const csv_record& record) {
    // A record with no fields at all counts as blank too, since all_of holds on an empty range.
    return std::all_of(record.begin(), record.end(), [](const auto& f) { return f.empty(); });
}

// Why the round cannot read the record's counts; none when it can.
std::optional<std::string> unreadable_counts(const csv_record& record) {
    if (record.size() < book_columns_needed)
        return "列が" + std::to_string(record.size()) + "列しかありません(" +
               std::to_string(col_made + 1) + "列目の自動出品実績まで必要です)";
    if (!whole_number(record[col_wanted]))
        return "[設定]自動出品回数が整数ではありません:" + std::string(record[col_wanted]);
    if (!whole_number(record[col_made]))
        return "自動出品実績が整数ではありません:" + std::string(record[col_made]);
    // A count out of range is no count: wanted - made would overflow, and a negative count
    // made would list more than wanted.
    const auto in_range = [](std::string_view text) {
        const long long n = *whole_number(text);
        return n >= 0 && n <= book_count_max;
    };
    if (!in_range(record[col_wanted]))
        return "[設定]自動出品回数は0から" + std::to_string(book_count_max) +
               "までの整数にして下さい:" + std::string(record[col_wanted]);
    if (!in_range(record[col_made]))
        return "自動出品実績は0から" + std::to_string(book_count_max) +
               "までの整数にして下さい:" + std::string(record[col_made]);
    return std::nullopt;
}

// The record at line (the header being 1) as a row the round skips; none when it reads it
// or passes over it (blank, the header).
std::optional<skipped_row> skipped_of(const csv_record& record, std::size_t line) {
    if (is_blank(record) || is_book_header(record))
        return std::nullopt;
    const auto why = unreadable_counts(record);
    if (!why)
        return std::nullopt;
    return skipped_row{line, std::string(record.size() > col_id ? record[col_id] : ""), *why};
}

} // namespace

relist_candidates relist_candidates_of(const csv_records& book, std::vector<skipped_row>* skipped) {
    relist_candidates candidates;
    // The rows' traces go out as one: a large book would otherwise flush a line per row.
    std::string traces;
    for (std::size_t i = 0; i < book.size(); ++i) {
        const csv_record& record = book[i];
        if (is_blank(record) || is_book_header(record))
            continue;
        if (auto row = skipped_of(record, i + 1)) {
            traces += "CSVデータ処理に失敗しました\n";
            if (skipped)
                skipped->push_back(std::move(*row));
            continue;
        }
        const long long made = *whole_number(record[col_made]);
        const long long left = *whole_number(record[col_wanted]) - made;
        const std::string current(record[col_current_id]);
        traces.append(left > 0 ? "[設定]自動出品対象:" : "[設定]自動出品対象外:")
            .append(current)
            .append("=>")
            .append(std::to_string(left))
            .append("\n");
        if (left > 0) {
            const csv_record row = *book_row_of(record);
            candidates[current] = {made, std::string(row[col_relist_price]), row};
        }
    }
    traces += "**自動出品設定のある商品データ郡**";
    for (const auto& [id, c] : candidates)
        traces += "\n" + id + "=>" + std::to_string(c.made) + "/" + c.price;
    trace(traces);
    return candidates;
}

std::vector<skipped_row> skipped_rows_of(const csv_records& book) {
    std::vector<skipped_row> skipped;
    for (std::size_t i = 0; i < book.size(); ++i)
        if (auto row = skipped_of(book[i], i + 1))
            skipped.push_back(std::move(*row));
    return skipped;
}

std::string skipped_row_text(const skipped_row& row) {
    return "出品CSVの" + std::to_string(row.line) + "行目(" + row.pid +
           ")は読み込めないため自動出品しません:" + row.why;
}

void relist_candidate_change(relist_candidate& candidate, const std::string& new_id,
                             const std::string& time_text) {
    csv_record& row = candidate.row;
    ++candidate.made;
    row.set(col_current_id, new_id);
    row.append(col_id_history, "," + new_id);
    row.set(col_made, std::to_string(candidate.made));
    row.set(col_relist_time, time_text);
}

namespace {

// The IDs of col_id_history after its first: the fresh listings the tool recorded.
void add_recorded_fresh(std::string_view history, std::set<std::string>& recorded) {
    for (std::size_t comma = history.find(','); comma != std::string_view::npos;) {
        const std::size_t next = history.find(',', comma + 1);
        recorded.insert(trimmed(history.substr(comma + 1, next - comma - 1)));
        comma = next;
    }
}

} // namespace

std::vector<saved_over_row> saved_over_rows(const csv_records& book,
                                            const std::map<std::string, std::string>& served,
                                            const std::map<std::string, std::string>& made_times) {
    std::set<std::string> recorded;
    for (const csv_record& record : book)
        if (record.size() > col_id_history)
            add_recorded_fresh(record[col_id_history], recorded);
    std::vector<saved_over_row> found;
    for (std::size_t i = 0; i < book.size(); ++i) {
        std::optional<csv_record> row = book_row_of(book[i]);
        if (!row || is_book_header(*row))
            continue;
        const std::optional<long long> made = whole_number((*row)[col_made]);
        saved_over_row repair{i, *row, {}};
        long long count = made.value_or(0);
        for (auto fresh = served.find(trimmed(repair.row[col_current_id]));
             fresh != served.end() && !recorded.contains(fresh->second) &&
             repair.fresh_ids.size() < served.size();
             fresh = served.find(fresh->second)) {
            const std::string& id = fresh->second;
            repair.row.set(col_current_id, id);
            repair.row.append(col_id_history, "," + id);
            repair.row.set(col_made, std::to_string(++count));
            if (const auto time = made_times.find(id); time != made_times.end())
                repair.row.set(col_relist_time, time->second);
            repair.fresh_ids.push_back(id);
        }
        if (!repair.fresh_ids.empty() && made) {
            for (const std::string& id : repair.fresh_ids)
                recorded.insert(id); // a second row naming the same listing is left alone
            found.push_back(std::move(repair));
        }
    }
    return found;
}

item_url_parts public_item_url_parts() {
    return {market_page(glb_site.public_item_prefix), "/"};
}

std::string public_item_url(const std::string& id) {
    const item_url_parts parts = public_item_url_parts();
    return parts.before + id + parts.after;
}

csv_record history_record(wall_time t, const std::string& new_id) {
    return history_line(t, new_id, public_item_url(new_id));
}

std::string relisting_marker(const csv_records& book, const std::string& pid) {
    for (const csv_record& record : book)
        if (record.size() > col_id_history && record[col_id_history].find(pid) != std::string::npos)
            return std::string(record[col_id]);
    return "無し";
}

bool quiet_hour(std::string_view field, std::string_view hour_text) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = field.find(',', start);
        // After the last comma the count runs past the end and substr cuts it to what remains, so
        // the final hour is compared as well.
        if (field.substr(start, comma - start) == hour_text)
            return true;
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
}

long long loop_wait_seconds(long long span, long long addition, double r) {
    // Settings of absurd size are held to about 285 billion years rather than overflow.
    constexpr long long limit = 9'000'000'000'000'000'000;
    const double exact = std::trunc(static_cast<double>(span) + static_cast<double>(addition) * r);
    // Clamping comes before the cast because converting a double outside the range of long long is
    // undefined. A span of 60, an addition of 30 and a draw of 0.5 give 75.
    long long wait = static_cast<long long>(
        std::clamp(exact, -static_cast<double>(limit), static_cast<double>(limit)));
    // A draw just below 1 can round up to span + addition in floating point; the wait
    // stays below it, as a draw below 1 promises.
    if (addition > 0 && span <= limit - addition)
        wait = std::min(wait, span + addition - 1);
    return wait;
}

std::string explorer_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    while (path.size() > 1 && path.back() == '\\' && !path.ends_with(":\\"))
        path.pop_back();
    return path;
}
