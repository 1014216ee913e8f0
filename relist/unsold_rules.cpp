/*
 * Turns a row's setting texts into numbers that can be acted on, then decides from dates, prices
 * and counts what is due for a listing. Settings come first: only a cut that passed those checks
 * has the positive step and floor that the price arithmetic relies on. The day count beneath both
 * the cut and the refresh decision works on local dates, so the two agree on when a day has
 * passed. The rest keeps the record and the book's row in step, and the history written after a
 * copy is what later permits the old listing's deletion.
 */
#include "relist/unsold_rules.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/numbers.h"
#include "base/text.h"
#include "book/unsold_record.h"
#include "relist/relist_rules.h"

namespace {

// A setting as read: its value when usable; broken when set but not usable (its reason
// added to the problems). Empty is off: neither.
struct setting_read {
    std::optional<long long> value;
    bool broken = false;
};

setting_read setting_at_least(const std::string& text, long long least, const char* name,
                              const char* unit, std::vector<std::string>& problems) {
    // Tested before the number is parsed, so a field of spaces counts as off and is not reported
    // as a bad integer.
    if (trim_space(text).empty())
        return {};
    const std::optional<long long> value = whole_number(text);
    if (!value) {
        problems.push_back(std::string(name) + "が整数ではありません(" + text + ")");
        return {std::nullopt, true};
    }
    if (*value < least) {
        problems.push_back(std::string(name) + "は" + std::to_string(least) + unit +
                           "以上にしてください(" + text + ")");
        return {std::nullopt, true};
    }
    return {value, false};
}

// The text before a trailing percent sign ("%" or the full-width "％"); none without one.
std::optional<std::string_view> percent_text(std::string_view text) {
    text = trim_space(text);
    // The full-width sign is three bytes in UTF-8, so the length removed is that of the sign
    // found. The result is a view into the caller's text and must not outlive it.
    for (const std::string_view sign : {"%", "\xef\xbc\x85"})
        if (text.ends_with(sign))
            return text.substr(0, text.size() - sign.size());
    return std::nullopt;
}

// [設定]値下げ額: yen, or a percentage of the current price.
struct cut_step_read {
    setting_read yen;
    std::optional<long long> percent;
};

cut_step_read cut_step_of(const std::string& text, std::vector<std::string>& problems) {
    const char* const name = "[設定]値下げ額";
    const std::optional<std::string_view> number = percent_text(text);
    if (!number)
        return {setting_at_least(text, 1, name, "円", problems), std::nullopt};
    const std::optional<long long> percent = whole_number(*number);
    if (!percent || *percent < 1 || *percent > unsold_largest_cut_percent) {
        problems.push_back(std::string(name) + "の割合は1%から" +
                           std::to_string(unsold_largest_cut_percent) +
                           "%までの整数にしてください(" + text + ")");
        return {{std::nullopt, true}, std::nullopt};
    }
    // The yen value is 0 rather than empty so that the caller sees a step as set; the percentage
    // then decides the amount.
    return {{0, false}, percent};
}

std::chrono::sys_days local_date(wall_time t) {
    const std::tm local = clock_local(t);
    // std::tm counts years from 1900 and months from 0.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{unsigned(local.tm_mon + 1)},
                                       std::chrono::day{unsigned(local.tm_mday)}};
}

} // namespace

unsold_settings unsold_settings_of(const unsold_setting_texts& texts) {
    unsold_settings s;
    const cut_step_read cut_step = cut_step_of(texts.step, s.problems);
    const setting_read& step = cut_step.yen;
    // Read even when no step is set, so an unusable floor is still reported.
    const setting_read floor =
        setting_at_least(texts.floor, unsold_lowest_price, "[設定]最低価格", "円", s.problems);
    const setting_read interval =
        setting_at_least(texts.interval, 1, "[設定]値下げ間隔日数", "日", s.problems);
    // A broken floor has already given its own reason, so this one is added only for a blank
    // floor.
    if (step.value && !floor.value && !floor.broken)
        s.problems.push_back("[設定]最低価格がないため値下げしません");
    // A blank interval becomes 1 day, but a broken one turns the cut off instead of falling back
    // to daily cuts.
    if (step.value && floor.value && !interval.broken)
        s.cut = price_cut_setting{*step.value, *floor.value, interval.value.value_or(1),
                                  cut_step.percent.value_or(0)};
    // Independent of the cut: a row may have either, both or neither. A broken value ends up empty
    // here like a blank one, and only the problems tell them apart.
    s.refresh_days = setting_at_least(texts.refresh, unsold_shortest_refresh_days,
                                      "[設定]再出品日数", "日", s.problems)
                         .value;
    return s;
}

std::string unsold_problem_text(std::size_t line, const std::string& pid,
                                const std::vector<std::string>& problems) {
    std::string text = "出品CSVの" + std::to_string(line) + "行目(" + pid + ")の設定は使いません:";
    for (std::size_t i = 0; i < problems.size(); ++i)
        text += (i ? "、" : "") + problems[i];
    return text;
}

long long calendar_days_between(wall_time since, wall_time now) {
    if (now <= since)
        return 0;
    // Differences of dates, not of hours: from 23:50 on the 1st to 00:10 on the 2nd is 1 day.
    return (local_date(now) - local_date(since)).count();
}

long long cut_amount(const price_cut_setting& cut, long long price) {
    if (cut.percent == 0)
        return cut.step;
    // Integer division drops the last digit: 10% of 1980 is 198, cut to 190. 1% of 300 is 3, which
    // rounds to 0 and is raised to 1, so a cut always lowers the price.
    return std::max(1LL, price * cut.percent / 100 / 10 * 10);
}

std::optional<long long> due_cut_price(const price_cut_setting& cut, long long price,
                                       wall_time last_change, wall_time now) {
    if (price <= cut.floor)
        return std::nullopt;
    if (calendar_days_between(last_change, now) < cut.interval_days)
        return std::nullopt;
    // With price 350, floor 300 and a step of 100, 250 is raised to 300. The last cut may thus be
    // smaller than the step.
    return std::max(cut.floor, price - cut_amount(cut, price));
}

bool refresh_due(long long refresh_days, wall_time on_sale, wall_time now, long long likes,
                 long long comments) {
    // Any count other than 0, a negative one included, holds the copy back.
    return likes == 0 && comments == 0 && calendar_days_between(on_sale, now) >= refresh_days;
}

bool unsold_cap_reached(long long cap, long long listed_today, long long cut_today) {
    return listed_today + cut_today >= cap;
}

long long cuts_counted_on(const std::map<std::string, int>& cuts_by_day, const std::string& day) {
    long long counted = 0;
    // Keys of the form "%Y%m%d" have a fixed width, so their text order is their date order.
    for (auto at = cuts_by_day.lower_bound(day); at != cuts_by_day.end(); ++at)
        counted += at->second;
    return counted;
}

long long cuts_counted_on(const unsold_read& unsold, const std::string& day) {
    // A record that was not read also gives 0, so the state must be checked where that difference
    // matters.
    return unsold.state == record_state::read ? cuts_counted_on(unsold.record.cuts_by_day, day) : 0;
}

void cut_days_prune(std::map<std::string, int>& cuts_by_day, const std::string& day) {
    cuts_by_day.erase(cuts_by_day.begin(), cuts_by_day.lower_bound(day));
}

bool unsold_quiet_now(const std::string& quiet_field, wall_time now) {
    return !quiet_field.empty() &&
           quiet_hour(quiet_field, std::to_string(clock_local(now).tm_hour));
}

void unsold_track(unsold_record& record,
                  const std::vector<std::pair<std::string, std::string>>& live, wall_time now) {
    // Both looked up by row: a large shop's rows would otherwise each search them all.
    std::unordered_map<std::string_view, const unsold_listing*> known_of;
    // The keys are views into the record's own strings, so the record must stay untouched until
    // the new list is complete.
    for (const unsold_listing& l : record.listings)
        known_of.emplace(l.row_id, &l); // the first entry of a row, as unsold_listing_of
    std::unordered_set<std::string_view> rows_kept;
    std::vector<unsold_listing> kept;
    kept.reserve(live.size());
    for (const auto& [row_id, listing_id] : live) {
        if (!rows_kept.insert(row_id).second)
            continue; // the first row of a key, as the book's rewrite finds it
        const auto known = known_of.find(row_id);
        // Both the row and the listing must match to keep the old dates. The entry is copied,
        // which leaves the strings behind the map's keys intact.
        if (known != known_of.end() && known->second->listing_id == listing_id)
            kept.push_back(*known->second);
        else
            kept.push_back({row_id, listing_id, now, now});
    }
    record.listings = std::move(kept);
}

void refresh_row_change(csv_record& row, const std::string& new_id, const std::string& time_text) {
    row.set(col_current_id, new_id);
    // History "m1" becomes "m1,m2"; delete_vouched looks for this pair at the end.
    row.append(col_id_history, "," + new_id);
    row.set(col_relist_time, time_text);
}

bool delete_vouched(const csv_record& row, const std::string& old_id, const std::string& new_id) {
    // The size is tested first, so a short row is refused before its history is read.
    if (row.size() <= col_id_history || old_id.empty() || new_id.empty() || old_id == new_id ||
        trim_space(row[col_current_id]) != new_id)
        return false;
    const std::string_view history = row[col_id_history];
    const std::string pair = old_id + "," + new_id;
    // The leading comma makes the old id match whole: "xm1,m2" does not vouch for deleting "m1".
    // Once another id is appended, the pair is no longer last and vouches for nothing.
    return history == pair || history.ends_with("," + pair);
}
