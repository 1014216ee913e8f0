#pragma once
// The report for the seller, zanoki_datas/report.html: one page that says at a glance
// whether the loop works, what it did and what needs the seller. Written anew whenever the
// loop's state changes, and says when it will be written next, so that a page left behind
// by a tool that stopped says so. Read from what the tool keeps (the event record, the
// history, the listing book, the pending, unconfirmed and unsold records, the saved
// settings, the kept photos), never from the words of the day logs; replaced whole, never
// left half written. The page is self-contained: inline style, the chart as
// inline SVG, no script; it names nothing outside the data folder but the marketplace's
// public item pages.
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "book/event_log.h"

// What the loop is doing, as the report shows it.
enum class loop_phase {
    stopped, // no loop runs (never started, or its job ended)
    running, // a round runs
    waiting, // waiting for the next round, the end of the quiet hours or the next day
    holding, // holding for something only the seller can put right
};

struct report_state {
    loop_phase phase = loop_phase::stopped;
    std::string words;              // what the status line said of it
    std::optional<wall_time> until; // when the wait or the hold's next check ends
    bool failed = false;            // stopped: the job ended by a failure
    // When the report is written again at the latest while the loop works as it should;
    // none when no loop runs.
    std::optional<wall_time> next_write;
};

// A page past its next write by more than this says that the tool has stopped: the
// pause and the page loads after a wait delay the write by up to a few minutes.
inline constexpr std::chrono::minutes report_write_grace{5};
// The longest an attempt takes from its start to the report's next write in a round
// (the pages of the bought item and of the sell form, their waits and retries).
inline constexpr std::chrono::minutes report_attempt_bound{20};

// One kind of count per day in the chart, stacked in this order.
struct chart_series {
    std::string name;
    std::string colour;
};

struct report_day {
    std::string day;         // "%Y%m%d", a calendar date
    std::vector<int> counts; // one per series, in the order of report_data::series
};

// One event of the event record as the report shows it, with what the book says of its
// listing.
struct report_event {
    wall_time time{};
    event_kind kind = event_kind::relisted;
    std::string listing;   // the bought, old, cut or deleted listing
    std::string fresh;     // the fresh listing, when there is one
    std::string price;     // listed at, or a cut's new price
    std::string old_price; // a cut's price before it
    std::string title;     // from the listing book; empty when it no longer names the listing
    std::string photo;     // relative to the data folder; empty when none is kept
    std::string message;   // the event's own words
};

// Something only the seller can put right, and what to do.
struct report_need {
    std::string what;
    std::string todo;
};

// The last page check: when, what it found, and each entry that matched nothing with the
// override line to try and the page saved with its markup.
struct report_page_entry {
    std::string name, css, page;
    std::string override_line;
};

struct report_page_check {
    wall_time at{};
    std::string summary; // the status line's words
    std::vector<report_page_entry> unmatched;
    std::vector<std::string> saved_pages; // absolute paths
};

// One row of the book that asks for relisting or for care, as it stands now.
struct report_row {
    std::size_t line = 0; // the spreadsheet's row number
    std::string row_id;   // col_id
    std::string title;
    std::string live;              // the live listing, col_current_id
    std::string relist_price;      // col_relist_price as typed
    std::string made, wanted;      // the counts as typed
    bool relists = false;          // relistings left
    std::vector<std::string> care; // the care state: next cut, fresh copy due, a delete
    bool delete_waits = false;     // an old listing beside its copy awaits its delete
};

struct report_data {
    wall_time made_at{}; // when the files were read
    report_state state;
    int today = 0;   // today's relistings, as the daily cap counts them
    std::string cap; // the daily cap as saved
    std::vector<report_need> needs;
    std::optional<report_page_check> page_check; // none before the first check of this run
    std::vector<std::string> warnings;           // rows and settings not used, until mended
    std::vector<report_row> rows;                // the rows set up, in book order
    std::size_t rows_not_set_up = 0;
    std::vector<chart_series> series;
    std::vector<report_day> days;     // the last report_days_shown dates, oldest first
    std::vector<report_event> events; // newest first, at most report_events_shown
};

inline constexpr int report_days_shown = 30;
inline constexpr std::size_t report_events_shown = 50;

// The page for data; every text from a file or a page is HTML-escaped.
std::string report_html(const report_data& data);

// What the files say now, with the loop in state.
report_data report_gather(const report_state& state, wall_time now);

// The loop's state changed: kept for the writes that follow, and the report written.
void report_loop_state(const report_state& state);

// A page check was made: kept for the writes that follow, and the report written.
void report_page_check_made(const report_page_check& check);

// Writes the report with the loop's last state; a write that fails is traced only, since
// the seller's work never depends on it.
void report_write();

// A job ended: no loop runs now. failure is what ended it, when a failure did.
void report_after_job(const std::optional<std::string>& failure);

// Writes the report and opens it in the default web browser; false when it cannot be
// opened.
bool report_open();
