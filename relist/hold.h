#pragma once
// What the relisting loop does when a round stopped for something it must not hammer
// the marketplace through: it holds, tells the seller (notice_raise), and rechecks every
// glb_hold_recheck_seconds until the cause is gone; it never ends the job, since the
// seller may put things right while it waits.
#include <functional>
#include <optional>
#include <string>

#include "base/notice.h"
#include "browser/session.h"
#include "relist/book_unreadable.h"
#include "relist/round.h"

// The loop's browser, and the one it started anew after restoring the profile.
struct loop_browser {
    chrome_session* session;
    chrome restarted; // owns *session once the profile was restored
};

// Checks the pages; while an entry a round needs matches nothing, holds as for a
// listing-limit notice: nothing is listed, and the pages are checked again every
// glb_hold_recheck_seconds, when the page settings file changes and when the window asks.
// True when it held.
bool page_check_and_hold(loop_browser& browser);

// Holds for the round's stop (none: returns at once); the browser may be a new one
// afterwards.
void hold_for(const round_result& round, loop_browser& browser, round_watch& watch);

// The book or the history does not read (trouble names the row, the column and the
// bytes): nothing is listed, and the loop never ends for it, since the seller mends it in
// a spreadsheet. Rechecked each minute; the notice is shown again only when what is wrong
// changes; returns once both read.
void hold_while_book_unreadable(unreadable_file trouble);

// How a hold's rechecks tell the seller: each says the trouble again (the holds on what
// the marketplace shows, and on a file to close), or only a trouble that changed, the
// report alone following the others (the holds on a file the seller may take hours to
// mend, whose day log would fill with one line a minute).
enum class hold_telling { each_recheck, when_changed };

struct hold_recheck {
    notice_cause cause;
    long long every_seconds;
    hold_telling telling;
    std::function<std::optional<std::string>()> trouble_now; // none once the cause is gone
    // The seller's notice for a trouble, which the report names alone; none: the trouble.
    std::function<std::string(const std::string&)> notice_of = {};
    // The wait before each recheck, which may end it early; none: every_seconds.
    std::function<void()> wait = {};
};

// Holds for trouble, the hold's beginning recorded once, looking again after each wait
// until hold.trouble_now finds the cause gone; the caller says the end, which only it can
// word.
void hold_rechecking(const hold_recheck& hold, std::string trouble);
