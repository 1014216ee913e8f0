#pragma once
// A listing attempt: the one way the tool lists a fresh copy of an item, whether a
// purchase is relisted or a listing that does not sell is copied afresh. The sell form's
// "失敗" means only that the link to the new listing did not show: the listing may have
// been made all the same. So an attempt first looks for the copy an earlier unconfirmed
// attempt for the same listing may have made, keeps itself in the unconfirmed record
// before the form is submitted, and is settled by its outcome: the record removed, the
// photos kept or removed, the fresh listing recorded in the history and the book.
#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "browser/session.h"
#include "marketplace/pages.h"
#include "relist/relist_record.h"
#include "relist/tab_readings.h"

// Why a listing is made.
enum class attempt_reason {
    purchase, // a bought listing is relisted
    refresh,  // a listing that does not sell is copied afresh; the old one is deleted later
};

// What to list and why.
struct attempt_request {
    attempt_reason reason = attempt_reason::purchase;
    // The listing the attempt is for, its key in the unconfirmed record: the bought
    // listing, or the listing copied afresh.
    std::string listing_id;
    // The item to list; none: the listing's page is read for it.
    std::optional<product_detail> item;
    // The price to list at; empty: the price the item shows.
    std::string price;
    // The records of the fresh listing new_id made at made_at: its history line, changed
    // row and served line. Called once the listing is certain, just before it is recorded.
    std::function<relist_record(const std::string& new_id, wall_time made_at)> record;
};

// How an attempt ended.
enum class attempt_end {
    listed,      // a fresh listing made and recorded
    found,       // the copy an earlier unconfirmed attempt made found, and recorded
    kept_apart,  // a listing found that may be an earlier attempt's copy or one the seller
                 // made, beside the listing still on sale: nothing recorded, the seller told
    skipped,     // the item lacks a field the sell form needs: nothing recorded
    unsafe,      // a safety record cannot be read or written: nothing submitted (trouble)
    undecided,   // whether an earlier attempt made a copy cannot be told now (a tab that did
                 // not read, several matches, a book that does not read): nothing done
    unread,      // the item's page did not show
    form_failed, // stopped before submitting (a photo, an element or an option missing)
    unconfirmed, // submitted, but no link showed: the attempt stays kept
};

struct attempt_outcome {
    attempt_end end = attempt_end::undecided;
    std::string new_id;       // listed, found, kept_apart: the fresh listing or the copy
    wall_time made_at{};      // listed, found: when it was made
    bool copy_bought = false; // found: the copy is on the in-progress or completed tab
    // A safety record met that cannot be read or written (whatever the end): nothing more
    // is listed until it can be.
    std::optional<std::string> trouble;
};

// Looks for the copy of an earlier unconfirmed attempt for request.listing_id on the
// round's tabs and, when it is found for certain, records it. None when there is no earlier
// attempt, or when every tab read and none holds its copy (the attempt is then settled):
// the listing may be made. An attempt submitted in this round is looked for in the next:
// every reading of this one is older than its copy.
std::optional<attempt_outcome>
attempt_settle_earlier(chrome_session& driver, const attempt_request& request, tab_readings& tabs);

// Lists the item of request afresh, once attempt_settle_earlier has answered none and the
// round's on-sale tab has read whole: keeps the attempt with the listings the round knows
// (none of which can be its copy), fills and submits the sell form, settles the attempt,
// its photos and its records by the outcome, and tells the round's tabs what it made.
attempt_outcome attempt_listing(chrome_session& driver, const attempt_request& request,
                                tab_readings& tabs);

// Both safety records read whole and their files can be written, as far as can be seen:
// none; otherwise the message for the first that cannot.
std::optional<std::string> safety_records_trouble();
