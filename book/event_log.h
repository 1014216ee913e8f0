#pragma once
// The event record events.csv in the data folder: what the tool did and met, one line per
// event, written by the code that made it happen, as typed data; the report and anything
// else that tells the seller what happened reads it here, never from the words of the
// status line. UTF-8 CSV, appended a line at a time, and bounded: once the file passes
// event_log_max_bytes its oldest lines are dropped down to event_log_kept_bytes. A write
// that fails is named once on the status line and never stops the work that made the
// event.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/notice.h"

enum class event_kind {
    relisted,       // a purchase relisted: listing (bought) -> fresh, at price
    copy_found,     // the copy of an unconfirmed submit found and recorded: listing -> fresh
    refreshed,      // a fresh copy of an unsold listing: listing (old) -> fresh, listed at price
    refresh_found,  // the copy of an unconfirmed fresh copy found: listing (old) -> fresh
    refresh_failed, // a fresh copy that was not made: listing (old), text why
    old_deleted,    // the old listing beside its fresh copy deleted: listing, fresh
    delete_failed,  // an old listing not deleted, or its delete left to wait: listing, fresh, why
    price_cut,      // listing cut from old_price to price
    cut_failed,     // a cut that was not made: listing, old_price -> price, text why
    attempt_failed, // a purchase's relisting that did not list: listing (bought), text why
    hold_began,     // the loop holds: cause, text its words
    hold_ended,     // the hold of cause is over
    job_failed,     // a job ended by a failure: text
    named_once,     // a row or a setting the round cannot use, named once: text
};

struct tool_event {
    event_kind kind = event_kind::relisted;
    std::string listing;               // the listing it is about: bought, old, cut or deleted
    std::string fresh;                 // the fresh listing or copy, when there is one
    std::string price;                 // the price listed at, or a cut's new price (digits)
    std::string old_price;             // a cut's price before it
    std::optional<notice_cause> cause; // a hold's
    std::string text;                  // why, in the status line's words
    wall_time time{};                  // when; event_write takes now for an unset one
};

inline constexpr std::uintmax_t event_log_max_bytes = 1024 * 1024;
inline constexpr std::uintmax_t event_log_kept_bytes = 512 * 1024;

// Appends the event to the record (any thread).
void event_write(tool_event event);

// The same, for each shape of event, timed now: a listing's event (relisted, copy_found,
// refreshed, refresh_found, refresh_failed, old_deleted, delete_failed, attempt_failed), a
// price's (price_cut, cut_failed), a hold's (hold_began, hold_ended) and a note's
// (job_failed, named_once).
void event_listing(event_kind kind, const std::string& listing, const std::string& fresh,
                   const std::string& price, const std::string& text = "");
void event_price(event_kind kind, const std::string& listing, long long old_price, long long price,
                 const std::string& text = "");
void event_hold(event_kind kind, notice_cause cause, const std::string& text = "");
void event_note(event_kind kind, const std::string& text);

// The events of the record, oldest first; a line that does not read whole (one cut short
// by a forced end) is passed over.
std::vector<tool_event> event_log_read();

// The name a kind and a cause are written under ("relisted", "login_lost").
const char* event_kind_name(event_kind kind);
const char* notice_cause_name(notice_cause cause);
