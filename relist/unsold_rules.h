#pragma once
// The rules for listings that do not sell, without a browser or a file: the seller's four
// settings of a row read and checked, when a price cut is due and to what price, and when
// a stale listing is due for a fresh copy. Days are calendar days of local time, so "every
// 3 days" means the third date after, whatever the hour of the last change.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "book/csv_text.h"

// The marketplace's lowest price: a floor below it could never be reached.
inline constexpr long long unsold_lowest_price = 300;
// The shortest cycle of a fresh copy: deleting and relisting more often risks the account.
inline constexpr long long unsold_shortest_refresh_days = 30;

// The four settings as the row holds them (empty when the column is missing).
struct unsold_setting_texts {
    std::string step;     // [設定]値下げ額
    std::string floor;    // [設定]最低価格
    std::string interval; // [設定]値下げ間隔日数
    std::string refresh;  // [設定]再出品日数
};

// The largest cut in percent of the price that a seller may ask for.
inline constexpr long long unsold_largest_cut_percent = 99;

// A price cut: step yen, or percent of the current price when percent is set, every
// interval days, never below floor.
struct price_cut_setting {
    long long step = 0;
    long long floor = 0;
    long long interval_days = 1;
    long long percent = 0; // 0: the cut is step yen
};

// The settings that can be used, and a reason for each one that cannot.
struct unsold_settings {
    std::optional<price_cut_setting> cut;
    std::optional<long long> refresh_days;
    std::vector<std::string> problems; // "[設定]最低価格は300円以上にしてください" ...
};

// A setting is used only when it holds a whole number in its range: a step of 1 yen or
// more, or a percentage ("10%", "１０％") of 1 to unsold_largest_cut_percent, a floor of
// unsold_lowest_price or more, an interval of 1 day or more (empty: every day), a refresh of
// unsold_shortest_refresh_days or more. A step without a usable floor is not used either: the tool
// never cuts a price without the seller's lowest price. Empty settings are simply off and are no
// problem.
unsold_settings unsold_settings_of(const unsold_setting_texts& texts);

// The status text that names a row's unusable settings once.
std::string unsold_problem_text(std::size_t line, const std::string& pid,
                                const std::vector<std::string>& problems);

// Whole calendar days from the local date of since to the local date of now (0 when now
// is earlier).
long long calendar_days_between(wall_time since, wall_time now);

// The yen that one cut takes from price: the step, or the percentage of price rounded
// down to 10 yen and at least 1 yen.
long long cut_amount(const price_cut_setting& cut, long long price);

// The price after one cut from price: cut_amount less, held at the floor. None when the price
// is at or below the floor already (nothing to cut), or the cut is not due: fewer than
// interval days since last_change (the time the listing went on sale or was last cut).
std::optional<long long> due_cut_price(const price_cut_setting& cut, long long price,
                                       wall_time last_change, wall_time now);

// A listing on sale since on_sale is due for a fresh copy once refresh_days have passed,
// and only when nobody has shown interest: no likes and no comments.
bool refresh_due(long long refresh_days, wall_time on_sale, wall_time now, long long likes,
                 long long comments);

// Cuts and fresh copies stop for the day once today's fresh listings (the history, which
// holds the fresh copies too) and today's cuts together reach the daily cap.
bool unsold_cap_reached(long long cap, long long listed_today, long long cut_today);

// The cuts that count toward the cap of day ("%Y%m%d"): that day's and every later day's.
// A later day in the record means the clock went back; its cuts still count, so that a
// clock moved back never lets the cap be passed.
long long cuts_counted_on(const std::map<std::string, int>& cuts_by_day, const std::string& day);

// Drops the cut counts no cap needs any more: the days before day. Later days stay, as
// a clock moved back will reach them again.
void cut_days_prune(std::map<std::string, int>& cuts_by_day, const std::string& day);

// The quiet hours field and the hour of now: cuts and copies wait for the next round
// then, as the loop waits before a round.
bool unsold_quiet_now(const std::string& quiet_field, wall_time now);

// The record's live listings made to follow the book: one entry per row_id of live
// (row_id -> its live listing now), the entry of a row whose live listing changed begun
// anew at now, as is a row the record does not know yet (a listing first seen today starts
// its interval today); the entries of rows no longer given are dropped.
struct unsold_record;
void unsold_track(unsold_record& record,
                  const std::vector<std::pair<std::string, std::string>>& live, wall_time now);

// After a fresh copy new_id of a stale listing at time_text ("%m/%d %H:%M"): the row is
// changed as by a relisting (col_current_id, col_id_history, col_relist_time) but col_made
// stays, since no purchase was served.
void refresh_row_change(csv_record& row, const std::string& new_id, const std::string& time_text);

// The book's row vouches for deleting old_id in favour of its copy new_id: its live
// listing is new_id and old_id is the live listing the copy replaced, just before it in
// col_id_history. Any other row, or a row changed since, vouches for nothing.
bool delete_vouched(const csv_record& row, const std::string& old_id, const std::string& new_id);
