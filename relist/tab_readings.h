#pragma once
// The seller's listing tabs as one round of the loop has read them. A large shop's on-sale
// tab costs minutes to walk, so the round reads each tab only when something needs it (a
// purchase, an earlier attempt to settle, a cut, a fresh copy or a delete), once, and every
// need after it shares the reading. What the round itself does is kept beside the reading
// (a listing made, a listing deleted, an attempt submitted), so that no later need acts on
// what the tab showed before it. A tab that did not read is no empty tab: what it lacks
// decides nothing.
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/session.h"
#include "marketplace/pages.h"

// One tab as it read.
struct tab_reading {
    std::vector<tab_listing> listings; // in the order found, a listing shown twice twice
    std::set<std::string> ids;
    bool whole = false; // every page read: only then does a listing it lacks prove anything
    int order = 0;      // its place among the round's readings, from 1
};

struct tab_readings {
    // None: not read in this round.
    std::optional<tab_reading> on_sale, in_progress, completed;
    // Fresh listings whose link the sell form showed in this round: on sale, though no
    // reading shows them.
    std::set<std::string> listed;
    // Listings deleted in this round: on no tab, though a reading shows them.
    std::set<std::string> deleted;
    // Listings with an attempt submitted in this round: its copy may be on sale unseen by
    // every reading, which are all older than the submit.
    std::set<std::string> submitted;
    int reads = 0;
};

// The tab as read in this round: read now on its first need, with words.
const tab_reading& tab_read(chrome_session& driver, tab_readings& tabs, listing_tab tab,
                            tab_words words = tab_words::quiet);

// The tabs read whole, in the order a listing moves through them (on sale, in progress,
// completed): a tab read before one ahead of it in that order is read again, so that a
// listing bought or completed between two readings shows on one of them. True when every
// one read whole: only then may a decision rest on what they all lack.
bool tabs_whole(chrome_session& driver, tab_readings& tabs, std::initializer_list<listing_tab> in);

// The tab's reading shows id, and the round has not deleted it since.
bool tab_shows(const tab_readings& tabs, listing_tab tab, const std::string& id);

// id is on sale as far as the round knows: its tab showed it, or the round listed it,
// and the round has not deleted it since.
bool on_sale_now(const tab_readings& tabs, const std::string& id);

// Every listing the round knows the seller has: what each tab read showed and what the
// round listed. None of them can be the copy of an attempt submitted after them.
std::set<std::string> listings_known(const tab_readings& tabs);
