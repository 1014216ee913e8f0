#pragma once
// One relisting round: the bought items of the listing book that have relistings left
// are listed afresh at their relisting price, each success recorded in the relisting
// history and the book.
#include <string>

#include "book/unsold_record.h"
#include "browser/session.h"
#include "relist/book_unreadable.h"
#include "relist/tab_readings.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// Why a round stopped before its end: something the loop waits out before it lists
// anything more.
enum class round_stop {
    none,
    listing_refused, // the sell page, or the page after submitting, refuses listings
    login_lost,      // the my-page shows the seller logged out
    failures_in_row, // the sell form failed relist_failures_to_hold times in a row
    day_cap,         // today's fresh listings reached the daily cap: the rest wait a day
    safety_records,  // a safety record cannot be read or written (round_result::trouble)
    book_unreadable, // the book or the history does not read (round_result::trouble)
};

// Which listing tabs a round reads for bought items.
enum class round_tabs {
    in_progress, // the in-progress tab
    first_round, // in progress and completed: the loop's first round
    after_stop,  // in progress and completed: the round before stopped early, and an item
                 // may have been completed meanwhile
};

// The sell form's failures ("失敗") in a row that make the loop hold.
inline constexpr int relist_failures_to_hold = 3;

// What the loop keeps from round to round: the sell form's failures since its last
// fresh listing, and what was named to the seller once for all rounds (a row the round
// cannot read, a purchase served already).
struct round_watch {
    int failures_in_row = 0;
    std::set<std::string> named_once;
    // Care for listings that do not sell: fresh copies held after the marketplace refused
    // a listing until the sell page shows a free slot again; the cuts the edit page
    // refused, "{YYYYmmdd} {product ID}", not tried again that day.
    bool refreshes_held = false;
    std::set<std::string> cuts_refused;
    // Old listings awaiting their delete that relist_unsold.csv could not take: kept here
    // for the passes to come, and written once the file takes them.
    std::vector<unsold_delete> deletes_unsaved;
};

// Shows text once in the loop's life: a row left alone every round is named to the
// seller, but not every round.
void name_once(const std::string& text, round_watch& watch);

struct round_result {
    int successes = 0;
    round_stop stop = round_stop::none;
    std::string trouble;      // for safety_records and book_unreadable: the message naming it
    std::string trouble_file; // for book_unreadable: the file that does not read
    bool tabs_unread = false; // a tab of the bought listings did not read
};

// Runs a round reading tabs on the session; ends early, without listing anything more,
// on a stop. The daily cap (txt_smax) is tested before every attempt. Each tab is read
// once into readings, the loop's round's, on its first need, and what the round lists is
// kept there for the needs after it.
round_result relist_round(chrome_session& driver, round_tabs tabs, round_watch& watch,
                          tab_readings& readings);

// What counts toward the daily cap of day_text: its fresh listings (the history's records:
// relistings and fresh copies of unsold listings) and its price cuts (relist_unsold.csv,
// later days' cuts too: see cuts_counted_on). Relistings, fresh copies and cuts all wait
// once it reaches the cap. A history that does not read is no empty one: unreadable then
// names it, and nothing may be listed on the count.
struct cap_count {
    long long count = 0;
    std::optional<unreadable_file> unreadable;
};
cap_count day_cap_count(const std::string& day_text);

// A round with a watch of its own, round shuppin_roop_cnt (counted from 1) of a loop
// whose rounds all ran to their end; returns the number of fresh listings made.
int mercari_auto_shuppin(chrome_session& driver, int shuppin_roop_cnt);

// The listing interval, waited before every attempt of a round but its first.
void user_sleep_shuppin();
