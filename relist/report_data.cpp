// What the report shows, read from the files the tool keeps, each once: the event record
// for what happened, the relisting history for the chart and the daily cap, the listing
// book for titles, prices and the state of each row, the pending, unconfirmed and unsold
// records for what waits on the seller, and the saved settings for the cap.
#include "relist/report.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/text.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/unsold_record.h"
#include "relist/listing_photos.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/safety_trouble.h"
#include "relist/unconfirmed.h"
#include "relist/unsold_rules.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

// The time of a history line's "%Y%m%d %H:%M"; none when it is not one.
std::optional<wall_time> history_time(std::string_view t) {
    if (t.size() != 14 || t[8] != ' ' || t[11] != ':')
        return std::nullopt;
    const auto part = [&](std::size_t at, std::size_t n) {
        return whole_number(t.substr(at, n)).value_or(-1);
    };
    const long long y = part(0, 4), mo = part(4, 2), d = part(6, 2), h = part(9, 2),
                    mi = part(12, 2);
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
        return std::nullopt;
    return clock_make_local(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d),
                            static_cast<int>(h), static_cast<int>(mi), 0);
}

bool is_product_id(std::string_view id) {
    return id.size() > 1 && id[0] == 'm' &&
           std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The book's rows, header and all; empty when there is no book or it cannot be read.
csv_records book_on_disk() {
    std::error_code error;
    if (!std::filesystem::exists(fs_path(glb_shuppin_path), error))
        return {};
    return read_csv(glb_shuppin_path).records;
}

// A listing as the listing book names it: its row's title and relisting price, and the
// listing it was relisted from (the ID before it in the row's ID history).
struct listing_info {
    bool named = false; // some row's ID history names it
    std::string title;
    std::string price;
    std::string previous;
};

// Looked up by the views of a row's ID history, which are not copied to be looked up.
struct id_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

// The wanted listings behind a sieve: the book's ID histories name thousands of listings
// and a few dozen are wanted, so one bit turns most of them away before a look-up.
struct listing_index {
    std::bitset<4096> sieve;
    std::unordered_map<std::string, listing_info, id_hash, std::equal_to<>> listings;
};

std::size_t sieve_bit(std::string_view id) {
    std::uint64_t tail = id.size();
    const std::size_t n = std::min<std::size_t>(id.size(), sizeof tail);
    std::memcpy(&tail, id.data() + id.size() - n, n);
    return static_cast<std::size_t>((tail * 0x9E3779B97F4A7C15ull) >> 52); // the top 12 bits
}

void index_row(const csv_record& row, listing_index& index) {
    if (row.size() <= std::max(col_id_history, col_relist_price))
        return;
    const std::string_view ids = row[col_id_history];
    std::string_view previous;
    for (std::size_t start = 0; start <= ids.size();) {
        std::size_t comma = ids.find(',', start);
        if (comma == std::string_view::npos)
            comma = ids.size();
        const std::string_view id = trim_space(ids.substr(start, comma - start));
        if (index.sieve[sieve_bit(id)])
            if (const auto found = index.listings.find(id); found != index.listings.end())
                found->second = {true, std::string(row[col_title]),
                                 std::string(row[col_relist_price]), std::string(previous)};
        previous = id;
        start = comma + 1;
    }
}

// The book's (and a pending record's) word on each wanted listing, in one pass.
listing_index book_index(const csv_records& book, const std::vector<std::string_view>& wanted,
                         const std::optional<relist_record>& pending) {
    listing_index index;
    if (wanted.empty())
        return index;
    for (const std::string_view id : wanted) {
        index.sieve.set(sieve_bit(id));
        index.listings.try_emplace(std::string(id));
    }
    for (const csv_record& row : book)
        index_row(row, index);
    if (pending)
        index_row(pending->row, index);
    return index;
}

report_event shown_event(const tool_event& e) {
    report_event r;
    r.time = e.time;
    r.kind = e.kind;
    r.listing = e.listing;
    r.fresh = e.fresh;
    r.price = e.price;
    r.old_price = e.old_price;
    r.message = e.text;
    return r;
}

// The fresh listings of the history made before the event record's first event, newest
// first, as relistings: what a version without the record made still shows.
void add_history_before(const csv_records& history, std::optional<wall_time> first_event,
                        std::vector<report_event>& shown) {
    for (auto it = history.rbegin(); it != history.rend() && shown.size() < report_events_shown;
         ++it) {
        const csv_record& line = *it;
        if (line.size() <= hist_new_id || !is_product_id(line[hist_new_id]))
            continue;
        const std::optional<wall_time> t = history_time(line[hist_time]);
        if (!t || (first_event && *t >= *first_event))
            continue;
        report_event& e = shown.emplace_back();
        e.time = *t;
        e.fresh = line[hist_new_id];
    }
}

// The newest events, with the book's titles and prices and the kept photos.
std::vector<report_event> latest_events(const std::vector<tool_event>& events,
                                        const csv_records& history, const csv_records& book,
                                        const std::optional<relist_record>& pending) {
    std::vector<report_event> shown;
    for (auto it = events.rbegin(); it != events.rend() && shown.size() < report_events_shown; ++it)
        shown.push_back(shown_event(*it));
    const std::size_t from_record = shown.size();
    add_history_before(history, events.empty() ? std::nullopt : std::optional(events.front().time),
                       shown);
    std::vector<std::string_view> wanted;
    for (const report_event& e : shown)
        for (const std::string* id : {&e.listing, &e.fresh})
            if (!id->empty())
                wanted.push_back(*id);
    const listing_index index = book_index(book, wanted, pending);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        report_event& e = shown[i];
        const auto found = index.listings.find(e.fresh.empty() ? e.listing : e.fresh);
        if (found == index.listings.end() || !found->second.named)
            continue;
        e.title = found->second.title;
        if (i >= from_record) { // a history line names the fresh listing alone
            e.listing = found->second.previous;
            e.price = found->second.price;
        }
    }
    for (report_event& e : shown)
        for (const std::string* id : {&e.fresh, &e.listing}) {
            std::error_code error;
            if (!id->empty() && e.photo.empty() &&
                std::filesystem::exists(fs_path(glb_root_path + "/" + listing_photo(*id)), error))
                e.photo = listing_photo(*id);
        }
    return shown;
}

bool is_midnight(wall_time t) {
    const std::tm local = clock_local(t);
    return local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
}

// The chart's calendar dates, oldest first, each with its relistings of purchases, its fresh
// copies of unsold listings (both from the history, which the daily cap counts) and its
// price cuts (from the event record). The record holds thousands of cuts and the history a
// year of lines: a cut finds its date among the dates' first moments and a line among the
// dates' texts, neither formatting nor hashing one.
std::vector<report_day> chart_days(const csv_records& history,
                                   const std::vector<tool_event>& events, wall_time now) {
    const std::tm today = clock_local(now);
    std::vector<report_day> days;
    std::vector<wall_time> starts; // each date's first moment, and the next date's
    for (int back = report_days_shown - 1; back >= -1; --back) {
        // Midnight, or the first moment after it where the clocks skip midnight: a day
        // after the date before's, unless the clocks changed that day. The date is named
        // from its middle, whatever a change of the clocks does to its night.
        if (!starts.empty() && is_midnight(starts.back() + std::chrono::hours(24)))
            starts.push_back(starts.back() + std::chrono::hours(24));
        else
            starts.push_back(clock_make_local(today.tm_year + 1900, today.tm_mon + 1,
                                              today.tm_mday - back, 0, 0, 0));
        if (back >= 0)
            days.push_back({clock_day_text(starts.back() + std::chrono::hours(12)), {0, 0, 0}});
    }
    std::unordered_set<std::string_view> copies;
    for (const tool_event& e : events) {
        if (e.kind == event_kind::refreshed || e.kind == event_kind::refresh_found)
            copies.insert(e.fresh);
        if (e.kind != event_kind::price_cut || e.time < starts.front() || e.time >= starts.back())
            continue;
        const auto next = std::upper_bound(starts.begin(), starts.end(), e.time);
        ++days[static_cast<std::size_t>(next - starts.begin() - 1)].counts[2];
    }
    const auto by_day = [](const report_day& day, std::string_view text) { return day.day < text; };
    for (const csv_record& line : history) {
        if (line.size() <= hist_new_id)
            continue;
        const std::string_view text = line[hist_day];
        if (text < days.front().day || text > days.back().day)
            continue;
        const auto day = std::lower_bound(days.begin(), days.end(), text, by_day);
        if (day != days.end() && day->day == text)
            ++day->counts[copies.contains(line[hist_new_id]) ? 1 : 0];
    }
    return days;
}

// The safety records in the words the loop's hold uses for them, so that a hold for a
// record and the record itself are one need.
void add_record_needs(report_data& d, const pending_load& pending) {
    if (pending.trouble)
        d.needs.push_back({*pending.trouble, "自動出品は止まっています。上の案内に従って下さい"});
    else if (pending.record) {
        const std::string id(pending.record->history.size() > hist_new_id
                                 ? pending.record->history[hist_new_id]
                                 : "");
        d.needs.push_back({"出品した商品の記録がまだ書き込まれていません" +
                               (id.empty() ? std::string() : ":" + id),
                           "shuppin.csvとhistory.csvを表計算ソフトで開いていれば閉じて下さい。"
                           "閉じれば1分以内に書き込まれます"});
    }
    const unconfirmed_read unconfirmed = unconfirmed_attempts_read();
    if (unconfirmed.state == record_state::unreadable)
        d.needs.push_back({record_unreadable(glb_data.relist_unconfirmed, unconfirmed.why),
                           "自動出品は止まっています。上の案内に従って下さい"});
    for (const unconfirmed_attempt& a : unconfirmed.attempts)
        d.needs.push_back({"出品できたか確認できなかった試行があります:" + a.title + "(" +
                               a.bought_id + "、" + clock_text("%m/%d %H:%M", a.time) + ")",
                           "メルカリの出品中の商品に同じ商品が二つ出ていないか確認して下さい。"
                           "次に出品する前にザノキも出品中の商品から探します"});
}

// The unsold record's troubles: a file that cannot be read, and each old listing still on
// sale beside its fresh copy, with the latest words of its failed delete.
void add_unsold_needs(report_data& d, const unsold_read& unsold,
                      const std::vector<tool_event>& events) {
    if (unsold.state == record_state::unreadable)
        d.needs.push_back({unsold.why + "。値下げと再出品を止めています(出品は続けます)",
                           "ファイルを元に戻すか削除して下さい。削除すると削除待ちの古い出品を"
                           "忘れます。出品中に同じ商品が2つないか確認して下さい"});
    std::unordered_map<std::string, std::string> why_not_deleted;
    for (const tool_event& e : events)
        if (e.kind == event_kind::delete_failed)
            why_not_deleted[e.listing] = e.text;
    for (const unsold_delete& del : unsold.record.deletes) {
        const auto why = why_not_deleted.find(del.old_id);
        d.needs.push_back({"古い出品が削除できずに残っています:" + del.old_id +
                               "(新しい出品:" + del.new_id + ")" +
                               (why == why_not_deleted.end() ? "" : "\n" + why->second),
                           "同じ商品が2つ出品中です。ザノキは次のループで削除を再試行します。"
                           "続くときはメルカリで古い出品を削除して下さい"});
    }
}

void add_state_needs(report_data& d) {
    const report_state& s = d.state;
    if (s.phase == loop_phase::holding)
        d.needs.push_back({s.words, s.until ? clock_text("%m/%d %H:%M", *s.until) +
                                                  "にもう一度確認し、直っていれば自動で再開します"
                                            : ""});
    if (s.phase == loop_phase::stopped && s.failed)
        d.needs.push_back({"自動出品ループが止まりました:" + s.words,
                           "原因を取り除いてから「自動出品ループ処理開始」を押して下さい"});
    else if (s.phase == loop_phase::stopped)
        d.needs.push_back({"自動出品ループは動いていません。購入された商品は再出品されません",
                           "ザノキを起動して「自動出品ループ処理開始」を押して下さい"});
}

// The same trouble named by two sources (a hold for a record, and the record) shows once.
void drop_repeated_needs(std::vector<report_need>& needs) {
    std::set<std::string> seen;
    std::erase_if(needs, [&](const report_need& n) { return !seen.insert(n.what).second; });
}

// The price the live listing shows now as far as the tool knows: its latest cut, or the
// price its fresh copy was listed at. Read from the newest event back: a listing's older
// prices, cut after cut, are passed over.
std::unordered_map<std::string_view, long long>
known_prices(const std::vector<tool_event>& events) {
    std::unordered_map<std::string_view, long long> prices;
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        const std::string& id = e->kind == event_kind::price_cut ? e->listing : e->fresh;
        if (e->kind != event_kind::price_cut && e->kind != event_kind::refreshed &&
            e->kind != event_kind::refresh_found)
            continue;
        if (prices.contains(id))
            continue; // a newer price stands
        if (const auto price = whole_number(e->price))
            prices.emplace(id, *price);
    }
    return prices;
}

std::string yen(long long price) {
    std::string digits = std::to_string(price), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return "¥" + out;
}

// When the care's next steps are due, as the rows show it: "06/02", or "次のループ" once the
// date has come. Each date is worked out once: the rows cut or listed on one day share
// their due dates, and a large book has thousands of rows.
struct due_dates {
    std::string today; // "%Y%m%d"
    std::map<std::tuple<int, int, int, long long>, std::string> texts;
};

// The text of the date `days` calendar days after since's. Its noon names it: noon stays on
// its date whatever a change to or from summer time does to the night.
std::string due_text(due_dates& dues, wall_time since, long long days) {
    const std::tm local = clock_local(since);
    const auto [at, fresh] =
        dues.texts.try_emplace({local.tm_year, local.tm_mon, local.tm_mday, days});
    if (fresh) {
        const wall_time due = clock_make_local(local.tm_year + 1900, local.tm_mon + 1,
                                               local.tm_mday + static_cast<int>(days), 12, 0, 0);
        at->second = clock_day_text(due) <= dues.today ? "次のループ" : clock_text("%m/%d", due);
    }
    return at->second;
}

// The unsold record by row, looked up once per row of the book.
struct unsold_by_row {
    record_state state = record_state::absent;
    std::unordered_map<std::string, const unsold_listing*> listing;
    std::unordered_map<std::string, std::vector<const unsold_delete*>> deletes;
};

unsold_by_row by_row(const unsold_read& unsold) {
    unsold_by_row rows;
    rows.state = unsold.state;
    for (const unsold_listing& l : unsold.record.listings)
        rows.listing.emplace(l.row_id, &l);
    for (const unsold_delete& del : unsold.record.deletes)
        rows.deletes[del.row_id].push_back(&del);
    return rows;
}

// What the care for unsold listings will do next for the row's live listing.
std::vector<std::string> care_of(const csv_record& row, const unsold_settings& settings,
                                 const unsold_by_row& unsold,
                                 const std::unordered_map<std::string_view, long long>& prices,
                                 due_dates& dues) {
    std::vector<std::string> care;
    const std::string row_id = trimmed(row[col_id]);
    if (const auto waiting = unsold.deletes.find(row_id); waiting != unsold.deletes.end())
        for (const unsold_delete* del : waiting->second)
            care.push_back("古い出品" + del->old_id + "の削除待ち(新しい出品:" + del->new_id + ")");
    if (!settings.cut && !settings.refresh_days)
        return care;
    if (unsold.state == record_state::unreadable) {
        care.push_back("relist_unsold.csvを読み込めないため止まっています");
        return care;
    }
    const auto found = unsold.listing.find(row_id);
    if (found == unsold.listing.end() ||
        found->second->listing_id != trimmed(row[col_current_id])) {
        care.push_back("次のループから日数を数えます");
        return care;
    }
    const unsold_listing& l = *found->second;
    if (const auto& cut = settings.cut) {
        const auto known = prices.find(l.listing_id);
        const std::optional<long long> price =
            known != prices.end() ? std::optional(known->second) : whole_number(row[col_price]);
        if (price && *price <= cut->floor)
            care.push_back("値下げは最低価格" + yen(cut->floor) + "に達しました");
        else
            care.push_back(
                "次の値下げ:" + due_text(dues, l.last_change, cut->interval_days) +
                (price ? " " + yen(*price) + " → " + yen(std::max(cut->floor, *price - cut->step))
                       : " " + std::to_string(cut->step) + "円"));
    }
    if (settings.refresh_days)
        care.push_back("出品し直し:" + due_text(dues, l.on_sale, *settings.refresh_days) +
                       "(いいね・コメントがなければ)");
    return care;
}

// The field without the spaces around it, taken from its record.
// Each row as it stands: the rows set up for relisting or care, the rows and settings the
// loop cannot use (named once on the status line, listed here until mended).
void add_rows(report_data& d, const csv_records& book, const unsold_read& unsold,
              const std::vector<tool_event>& events, wall_time now) {
    for (const skipped_row& s : skipped_rows_of(book))
        d.warnings.push_back(skipped_row_text(s));
    const auto prices = known_prices(events);
    const unsold_by_row unsold_rows = by_row(unsold);
    due_dates dues{.today = clock_day_text(now), .texts = {}};
    d.rows.reserve(book.size());
    for (std::size_t n = 0; n < book.size(); ++n) {
        // The row as it stands, the fields a spreadsheet left off at its end empty.
        const csv_record& record = book[n];
        if (record.size() < book_columns_needed || is_book_header(record))
            continue;
        const auto field = [&](std::size_t col) {
            return std::string(col < record.size() ? record[col] : std::string_view());
        };
        const unsold_settings settings =
            unsold_settings_of({field(col_cut_step), field(col_cut_floor), field(col_cut_interval),
                                field(col_refresh_days)});
        if (!settings.problems.empty())
            d.warnings.push_back(
                unsold_problem_text(n + 1, trimmed(record[col_id]), settings.problems));
        const std::optional<long long> wanted = whole_number(record[col_wanted]);
        const std::optional<long long> made = whole_number(record[col_made]);
        if (wanted.value_or(0) <= 0 && !settings.cut && !settings.refresh_days) {
            ++d.rows_not_set_up;
            continue;
        }
        report_row& r = d.rows.emplace_back();
        r.line = n + 1;
        r.relists = wanted && made && *wanted > *made;
        r.care = care_of(record, settings, unsold_rows, prices, dues);
        r.row_id = trimmed(record[col_id]);
        r.delete_waits = unsold_rows.deletes.contains(r.row_id);
        r.title = record[col_title];
        r.live = trimmed(record[col_current_id]);
        r.relist_price = trimmed(record[col_relist_price]);
        r.made = trimmed(record[col_made]);
        r.wanted = trimmed(record[col_wanted]);
    }
}

} // namespace

report_data report_gather(const report_state& state, wall_time now) {
    report_data d;
    d.made_at = now;
    d.state = state;
    d.cap = trimmed(settings_read().smax);
    d.series = {{"再出品", "#43a047"}, {"出品し直し", "#00897b"}, {"値下げ", "#fb8c00"}};
    add_state_needs(d);
    const csv_read_result history = read_csv(glb_history_path);
    if (!history.ok)
        d.needs.push_back(
            {read_failure_text(history), "history.csvを表計算ソフトで開いていれば閉じて下さい"});
    const std::vector<tool_event> events = event_log_read();
    d.days = chart_days(history.records, events, now);
    const pending_load pending = relist_pending_load();
    add_record_needs(d, pending);
    const unsold_read unsold = unsold_record_read();
    d.today = static_cast<int>(history_day_count(history.records, clock_day_text(now)) +
                               cuts_counted_on(unsold, clock_day_text(now)));
    add_unsold_needs(d, unsold, events);
    drop_repeated_needs(d.needs);
    csv_records book = book_on_disk();
    d.events = latest_events(events, history.records, book, pending.record);
    add_rows(d, book, unsold, events, now);
    return d;
}
