// What the report shows, read from the files the tool keeps: the relisting history for the
// chart and the fresh listings, the day logs for what the history does not hold (a copy
// found after an unconfirmed submit, a failed attempt and its words), the listing book for
// titles, prices and bought listings, and the pending and unconfirmed records for what
// waits on the seller.
#include "relist/report.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/text.h"
#include "base/ui.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "relist/listing_photos.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/unconfirmed.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

namespace {

using std::chrono::hours;

// The words the round and the sell form leave in the day log about an attempt.
constexpr std::string_view attempt_started = "出品処理を開始します:";
constexpr std::string_view attempt_failed = "自動出品に失敗しました";
constexpr std::string_view page_unread = "商品ページを読み込めなかったため自動出品に失敗しました:";
constexpr std::string_view unconfirmed_words = "出品処理に失敗した可能性があります";
constexpr std::string_view error_words = "[エラー]";
constexpr std::string_view copy_found = "前回確認できなかった出品が後から見つかりました:";

std::string day_of(wall_time t) {
    return clock_text("%Y%m%d", t);
}

// "YYYY-MM-DD HH:MM" of a history time "%Y%m%d %H:%M"; empty when it is not one.
std::string event_time_of_history(const std::string& t) {
    if (t.size() != 14 || t[8] != ' ')
        return "";
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + t.substr(8);
}

bool is_product_id(std::string_view id) {
    return id.size() > 1 && id[0] == 'm' &&
           std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The last report_events_shown * 2 fresh listings of the history, newest last: enough to
// fill the events shown after failures are merged in.
std::vector<report_event> history_events(const csv_records& history) {
    std::vector<report_event> events;
    for (auto it = history.rbegin();
         it != history.rend() && events.size() < report_events_shown * 2; ++it) {
        const csv_record& line = *it;
        if (line.size() <= hist_new_id || !is_product_id(line[hist_new_id]))
            continue;
        const std::string time = event_time_of_history(line[hist_time]);
        if (time.empty())
            continue;
        report_event& e = events.emplace_back();
        e.time = time;
        e.fresh_id = line[hist_new_id];
    }
    return events;
}

// What the day logs of the shown days say: the copies found after an unconfirmed submit,
// and each failed attempt with the words that said why.
struct log_findings {
    std::set<std::string> found;
    std::vector<report_event> failures;
};

report_event failure(std::string_view time, std::string bought_id, std::string_view message) {
    report_event e;
    e.time = time.substr(0, 16);
    e.kind = report_kind::failed;
    e.bought_id = std::move(bought_id);
    e.message = message;
    return e;
}

void read_day_log(const std::string& day, log_findings& findings) {
    std::string bought, why;
    day_log_each(day, [&](std::string_view time, std::string_view text) {
        if (text.starts_with(copy_found)) {
            findings.found.emplace(text.substr(copy_found.size()));
        } else if (text.starts_with(attempt_started)) {
            bought = text.substr(attempt_started.size());
            why.clear();
        } else if (text.starts_with(error_words) || text == unconfirmed_words) {
            why = text;
        } else if (text == attempt_failed) {
            findings.failures.push_back(failure(time, bought, why.empty() ? text : why));
        } else if (text.starts_with(page_unread)) {
            findings.failures.push_back(
                failure(time, std::string(text.substr(page_unread.size())), text));
        }
    });
}

// A listing as the listing book names it: its row's title and relisting price, and the
// listing it was relisted from (the ID before it in the row's ID history).
struct listing_info {
    std::string title;
    std::string price;
    std::string previous;
};

void index_row(const csv_record& row, const std::unordered_set<std::string>& wanted,
               std::map<std::string, listing_info>& index) {
    if (row.size() <= std::max(col_id_history, col_relist_price))
        return;
    const std::string& ids = row[col_id_history];
    std::string previous;
    for (std::size_t start = 0; start <= ids.size();) {
        std::size_t comma = ids.find(',', start);
        if (comma == std::string::npos)
            comma = ids.size();
        std::string id(trim_space(std::string_view(ids).substr(start, comma - start)));
        if (wanted.contains(id))
            index[id] = {row[col_title], row[col_relist_price], previous};
        previous = std::move(id);
        start = comma + 1;
    }
}

// The book's (and a pending record's) word on each wanted listing.
std::map<std::string, listing_info> book_index(const std::unordered_set<std::string>& wanted,
                                               const std::optional<relist_record>& pending) {
    std::map<std::string, listing_info> index;
    if (wanted.empty())
        return index;
    std::error_code error;
    if (std::filesystem::exists(fs_path(glb_shuppin_path), error)) {
        const csv_read_result book = read_csv(glb_shuppin_path);
        for (const csv_record& row : book.records)
            index_row(row, wanted, index);
    }
    if (pending)
        index_row(pending->row, wanted, index);
    return index;
}

void fill_from_book(std::vector<report_event>& events,
                    const std::optional<relist_record>& pending) {
    std::unordered_set<std::string> wanted;
    for (const report_event& e : events)
        wanted.insert(e.fresh_id.empty() ? e.bought_id : e.fresh_id);
    const std::map<std::string, listing_info> index = book_index(wanted, pending);
    for (report_event& e : events) {
        const auto found = index.find(e.fresh_id.empty() ? e.bought_id : e.fresh_id);
        if (found == index.end())
            continue;
        e.title = found->second.title;
        e.price = found->second.price;
        if (!e.fresh_id.empty())
            e.bought_id = found->second.previous;
    }
}

void add_photos(std::vector<report_event>& events) {
    for (report_event& e : events) {
        std::error_code error;
        if (!e.fresh_id.empty() &&
            std::filesystem::exists(fs_path(glb_root_path + "/" + listing_photo(e.fresh_id)),
                                    error))
            e.photo = listing_photo(e.fresh_id);
    }
}

// The events dated on or after day ("%Y%m%d").
std::size_t events_since(const std::vector<report_event>& events, const std::string& day) {
    const std::string from = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const report_event& e) { return e.time >= from; }));
}

// The day logs from today back, as far as the events shown can reach: once the events of
// the days read fill the list, no older log can add one that shows (a copy found is
// logged after the attempt that made it, never before).
log_findings read_day_logs(const std::vector<report_event>& history_shown, wall_time now) {
    log_findings logs;
    for (int back = 0; back < report_days_shown; ++back) {
        const std::string day = day_of(now - hours(24) * back);
        read_day_log(day, logs);
        if (events_since(history_shown, day) + events_since(logs.failures, day) >=
            report_events_shown)
            break;
    }
    return logs;
}

std::vector<report_event> latest_events(const csv_records& history, wall_time now,
                                        const std::optional<relist_record>& pending) {
    std::vector<report_event> events = history_events(history);
    log_findings logs = read_day_logs(events, now);
    for (report_event& e : events)
        if (logs.found.contains(e.fresh_id))
            e.kind = report_kind::found;
    events.insert(events.end(), std::make_move_iterator(logs.failures.begin()),
                  std::make_move_iterator(logs.failures.end()));
    std::stable_sort(events.begin(), events.end(),
                     [](const report_event& a, const report_event& b) { return a.time > b.time; });
    if (events.size() > report_events_shown)
        events.resize(report_events_shown);
    fill_from_book(events, pending);
    add_photos(events);
    return events;
}

void add_record_needs(report_data& d, const pending_read& pending_file,
                      const std::optional<relist_record>& pending) {
    if (pending_file.state == record_state::unreadable)
        d.needs.push_back(
            {pending_file.why, "自動出品は止まっています。ステータスの案内に従って下さい"});
    else if (pending) {
        const std::string id =
            pending->history.size() > hist_new_id ? pending->history[hist_new_id] : "";
        d.needs.push_back({"出品した商品の記録がまだ書き込まれていません" +
                               (id.empty() ? std::string() : ":" + id),
                           "shuppin.csvとhistory.csvを表計算ソフトで開いていれば閉じて下さい。"
                           "閉じれば1分以内に書き込まれます"});
    }
    const unconfirmed_read unconfirmed = unconfirmed_attempts_read();
    if (unconfirmed.state == record_state::unreadable)
        d.needs.push_back(
            {unconfirmed.why, "自動出品は止まっています。ステータスの案内に従って下さい"});
    for (const unconfirmed_attempt& a : unconfirmed.attempts)
        d.needs.push_back({"出品できたか確認できなかった試行があります:" + a.title + "(" +
                               a.bought_id + "、" + clock_text("%m/%d %H:%M", a.time) + ")",
                           "メルカリの出品中の商品に同じ商品が二つ出ていないか確認して下さい。"
                           "次に出品する前にザノキも出品中の商品から探します"});
}

void add_state_needs(report_data& d) {
    if (d.state.phase == loop_phase::holding)
        d.needs.push_back({d.state.words, ""});
    if (d.state.phase == loop_phase::stopped && d.state.failed)
        d.needs.push_back({"自動出品ループが止まりました:" + d.state.words,
                           "原因を取り除いてから「自動出品ループ処理開始」を押して下さい"});
}

} // namespace

report_data report_gather(const report_state& state, wall_time now) {
    report_data d;
    d.made_at = now;
    d.state = state;
    if (!ui_closed())
        d.cap = std::string(trim_space(ui_field_text("txt_smax")));
    d.series = {{"再出品", "#43a047"}};
    add_state_needs(d);
    const csv_read_result history = read_csv(glb_history_path);
    if (!history.ok)
        d.needs.push_back(
            {read_failure_text(history), "history.csvを表計算ソフトで開いていれば閉じて下さい"});
    d.today = history_day_count(history.records, day_of(now));
    // The chart's days counted on the lines that can be of them: a year's history is read
    // once, not once a day.
    const std::string first_day = day_of(now - hours(24) * (report_days_shown - 1));
    csv_records shown;
    for (const csv_record& line : history.records)
        if (line.size() > hist_day && line[hist_day] >= first_day)
            shown.push_back(line);
    for (int back = report_days_shown - 1; back >= 0; --back) {
        const std::string day = day_of(now - hours(24) * back);
        d.days.push_back({day, {history_day_count(shown, day)}});
    }
    const pending_read pending_file = pending_record_read();
    const std::optional<relist_record> pending = pending_file.state == record_state::read
                                                     ? std::optional(pending_file.record)
                                                     : std::nullopt;
    add_record_needs(d, pending_file, pending);
    d.events = latest_events(history.records, now, pending);
    return d;
}
