#pragma once
// The sell form's "失敗" means only that the link to the new listing did not show: the
// listing may have been made all the same. Each such attempt is kept in the unconfirmed
// record (book/safety_records.h) until its listing (the bought one, or the one copied
// afresh) is settled, so that the next attempt for it first looks for the copy instead of
// listing the item twice (relist/attempt.h).
// A record that cannot be read or written answers with the message to show, never as if
// nothing were kept: the round then lists nothing more.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "book/safety_records.h"
#include "browser/session.h"
#include "marketplace/pages.h"
#include "relist/tab_readings.h"

struct attempt_lookup {
    std::optional<unconfirmed_attempt> attempt; // the kept attempt, when there is one
    std::optional<std::string> trouble;         // the record cannot be read
};
// The kept attempt for bought_id.
attempt_lookup unconfirmed_of(const std::string& bought_id);

// Keeps the attempt in place of any earlier one for its bought ID; the file is replaced
// whole or not at all. None when kept, else the message to show: the form must not be
// submitted then.
std::optional<std::string> unconfirmed_keep(const unconfirmed_attempt& attempt);

// The bought item is settled (its copy found, or listed afresh, or certainly not
// listed): its attempt is no longer kept. None when done, else the message to show.
std::optional<std::string> unconfirmed_settle(const std::string& bought_id);

// Every product ID that the listing book names (col_id, col_current_id and
// col_id_history); none when it cannot be read.
std::optional<std::set<std::string>> ids_in_book();

// Among the listings ids, those that may be a kept attempt's copy: each one that was not
// among the listings seen at some kept attempt's submit (an attempt kept by an earlier
// version saw none, so any may be its copy). The lookup passes over every listing the book
// names, so a book row made of one of them would hide the copy and the item would be
// listed twice. When the record cannot be read, trouble holds the message to show and any
// of them may be a copy.
struct possible_copies {
    std::set<std::string> ids;
    std::optional<std::string> trouble;
};
possible_copies unconfirmed_possible_copies(const std::vector<std::string>& ids);

// The attempt about to be submitted for the bought listing bought_id with item (its
// relisting price set), now: what its copy's page will show, as the item reader reads
// it, and the listings seen before it (seen), none of which can be its copy.
unconfirmed_attempt unconfirmed_attempt_for(const std::string& bought_id,
                                            const product_detail& item, std::set<std::string> seen);

// A listing whose tab shows title_on_tab may be the attempt's copy: the tab's title is
// compared as the item page's, white space aside; a tab that shows no title may hold it.
bool tab_title_may_match(const unconfirmed_attempt& attempt, const std::string& title_on_tab);

// The listing's page shows what the attempt typed: its title, price, number of photos,
// category and description (each without white space at its ends). An attempt kept by an
// earlier version is compared by its title alone.
bool page_matches(const unconfirmed_attempt& attempt, const product_detail& item);

// What the marketplace holds that may be an attempt's copy.
struct copy_search {
    std::vector<std::string> matches; // in tab order: on sale, in progress, completed
    std::set<std::string> bought;     // those of them on the in-progress or completed tab
    bool read = true; // every tab read: only then does finding no copy mean there is none
};

// The listings on the on-sale, in-progress and completed tabs, as the round reads them
// (tabs_whole), that the book does not name, that were not seen before the attempt, that
// the round has not deleted, and whose page matches it. A copy bought while the tool was
// closed is on the in-progress or completed tab. Only the pages whose title on the tab may
// match are opened.
copy_search unconfirmed_copies(chrome_session& s, const unconfirmed_attempt& attempt,
                               const std::set<std::string>& in_book, tab_readings& tabs);
