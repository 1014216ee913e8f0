#pragma once
// The sell form's "失敗" means only that the link to the new listing did not show: the
// listing may have been made all the same. Each such attempt is kept in the unconfirmed
// record (book/safety_records.h) until its bought item is settled, so that the next
// attempt for that item first looks for the copy instead of listing the item twice.
// A record that cannot be read or written answers with the message to show, never as if
// nothing were kept: the round then lists nothing more.
#include <optional>
#include <set>
#include <string>

#include "book/safety_records.h"
#include "browser/session.h"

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

// Every product ID that the listing book names (columns 2, 7 and 8); none when it
// cannot be read.
std::optional<std::set<std::string>> ids_in_book();

// A listing on the on-sale tab that the book does not name and whose page, read by the
// item reader, shows the attempt's title.
std::optional<std::string> unconfirmed_copy(chrome_session& s, const unconfirmed_attempt& attempt,
                                            const std::set<std::string>& in_book);
