#pragma once
// The sell form's "失敗" means only that the link to the new listing did not show: the
// listing may have been made all the same. Each such attempt is kept in a small file of
// the data folder until its bought item is settled, so that the next attempt for that
// item first looks for the copy on the on-sale tab instead of listing the item twice.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "browser/session.h"

struct unconfirmed_attempt {
    std::string bought_id; // the bought listing the attempt relisted
    wall_time time;        // when the form was submitted
    std::string title;     // the title typed, as the item reader read it
};

// relist_unconfirmed.csv in the data folder: one record per bought ID.
std::string unconfirmed_path();

// The kept attempt for bought_id, when there is one.
std::optional<unconfirmed_attempt> unconfirmed_of(const std::string& bought_id);

// Every kept attempt, in the file's order.
std::vector<unconfirmed_attempt> unconfirmed_attempts();

// Keeps the attempt in place of any earlier one for its bought ID; the file is replaced
// whole or not at all. False when the disk refuses it.
bool unconfirmed_keep(const unconfirmed_attempt& attempt);

// The bought item is settled (its copy found, or listed afresh, or certainly not
// listed): its attempt is no longer kept.
void unconfirmed_settle(const std::string& bought_id);

// Every product ID that the listing book (columns 2, 7 and 8) or the relisting history
// (column 3) names; none when either cannot be read.
std::optional<std::set<std::string>> ids_on_record();

// A listing on the on-sale tab that no ID on record names and whose page, read by the
// item reader, shows the attempt's title.
std::optional<std::string> unconfirmed_copy(chrome_session& s, const unconfirmed_attempt& attempt,
                                            const std::set<std::string>& on_record);
