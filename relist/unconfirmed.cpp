/*
 * Keeps listing attempts of unknown outcome in a record file and searches the marketplace for the
 * listings they may have made. unconfirmed_attempt_for builds an attempt, unconfirmed_keep stores
 * it before the form is submitted, unconfirmed_copies looks for its copy later, and
 * unconfirmed_settle drops it. Both changes to the record read it whole, alter the list in memory
 * and write it all back, so no state is held here between calls. The search goes from cheap to
 * costly: the tab readings and known IDs first, then the title on the tab, and the item page last.
 */
#include "relist/unconfirmed.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/text.h"
#include "book/listing_book.h"
#include "marketplace/pages.h"
#include "relist/relist_rules.h"
#include "relist/safety_trouble.h"

#include <algorithm>
#include <filesystem>

namespace {

// The kept attempts, or the message when they cannot be read.
struct kept {
    std::vector<unconfirmed_attempt> attempts;
    std::optional<std::string> trouble;
};

kept kept_attempts() {
    unconfirmed_read read = unconfirmed_attempts_read();
    if (read.state == record_state::unreadable)
        return {{}, record_unreadable(glb_data.relist_unconfirmed, read.why)};
    // A state other than unreadable counts as read, so an empty list without trouble means that no
    // attempt is kept.
    return {std::move(read.attempts), std::nullopt};
}

std::optional<std::string> keep_attempts(const std::vector<unconfirmed_attempt>& attempts) {
    if (auto why = unconfirmed_attempts_write(attempts))
        return record_unwritable(glb_data.relist_unconfirmed, *why);
    return std::nullopt;
}

// text without any white space, as a tab and an item page may lay a title out
// differently.
std::string without_space(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

void add_ids(std::set<std::string>& ids, std::string_view field) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = field.find(',', start);
        // For "a,b" the first pass takes "a" and moves start to 2. The second finds no comma, and
        // substr cuts the oversized count at the end of the field, giving "b".
        const std::string id = product_id_of(field.substr(start, comma - start));
        if (!id.empty())
            ids.insert(id);
        if (comma == std::string::npos)
            return;
        start = comma + 1;
    }
}

} // namespace

attempt_lookup unconfirmed_of(const std::string& bought_id) {
    const kept k = kept_attempts();
    for (const unconfirmed_attempt& a : k.attempts)
        if (a.bought_id == bought_id)
            return {a, std::nullopt};
    // An unreadable record comes back as an empty list, so only the trouble tells it from a record
    // without this ID.
    return {std::nullopt, k.trouble};
}

std::optional<std::string> unconfirmed_keep(const unconfirmed_attempt& attempt) {
    kept k = kept_attempts();
    if (k.trouble)
        return k.trouble; // never overwritten while unreadable
    // Dropping the earlier attempt before adding the new one leaves one entry for the bought ID,
    // so unconfirmed_of, which returns the first it meets, cannot hand back a stale one.
    std::erase_if(k.attempts,
                  [&](const unconfirmed_attempt& a) { return a.bought_id == attempt.bought_id; });
    k.attempts.push_back(attempt);
    return keep_attempts(k.attempts);
}

std::optional<std::string> unconfirmed_settle(const std::string& bought_id) {
    kept k = kept_attempts();
    if (k.trouble)
        return k.trouble;
    const auto removed = std::erase_if(
        k.attempts, [&](const unconfirmed_attempt& a) { return a.bought_id == bought_id; });
    // With nothing removed the file is not rewritten, so settling an ID twice, or one that was not
    // kept, does no harm.
    return removed == 0 ? std::nullopt : keep_attempts(k.attempts);
}

std::optional<std::set<std::string>> ids_in_book() {
    // The history is not asked: a fresh listing that reached the history but not the book
    // is just what an attempt kept until its record is written may have left.
    const csv_read_result book = read_csv(glb_shuppin_path);
    // None must stay distinct from an empty set: taken as empty, an unreadable book would let
    // listings it names pass as possible copies.
    if (!book.ok)
        return std::nullopt;
    std::set<std::string> ids;
    for (const csv_record& row : book.records)
        for (const std::size_t column : {col_id, col_current_id, col_id_history})
            if (row.size() > column)
                add_ids(ids, row[column]);
    return ids;
}

possible_copies unconfirmed_possible_copies(const std::vector<std::string>& ids) {
    const kept k = kept_attempts();
    if (k.trouble)
        return {{ids.begin(), ids.end()}, k.trouble};
    possible_copies found;
    // One attempt that did not see the listing is enough. With attempts that saw {1, 2} and {1},
    // the ids 1, 2 and 3 give 2 and 3. With no attempt kept, the result is empty.
    for (const std::string& id : ids)
        for (const unconfirmed_attempt& a : k.attempts)
            if (!a.seen.contains(id))
                found.ids.insert(id);
    return found;
}

unconfirmed_attempt unconfirmed_attempt_for(const std::string& bought_id,
                                            const product_detail& item,
                                            std::set<std::string> seen) {
    const auto field = [&item](const char* name) {
        const auto found = item.find(name);
        return found == item.end() ? std::string() : found->second;
    };
    unconfirmed_attempt a;
    a.bought_id = bought_id;
    a.time = clock_now();
    a.title = field("title");
    // The price as typed, read back from the copy's page as its digits.
    for (char c : field("price"))
        if (c >= '0' && c <= '9')
            a.price += c;
    // Counted by the same photo_count that page_matches applies to the copy's page, so the two
    // numbers can be compared.
    a.photos = photo_count(item);
    a.category = field("category");
    a.explain = field("explain");
    a.seen = std::move(seen);
    return a;
}

bool tab_title_may_match(const unconfirmed_attempt& attempt, const std::string& title_on_tab) {
    return title_on_tab.empty() || without_space(title_on_tab) == without_space(attempt.title);
}

bool page_matches(const unconfirmed_attempt& attempt, const product_detail& item) {
    const auto same = [&item](const char* name, const std::string& kept) {
        const auto found = item.find(name);
        // A field the page lacks counts as empty text, so it matches only when the attempt's own
        // field was blank.
        const std::string shown = found == item.end() ? std::string() : found->second;
        return trim_space(shown) == trim_space(kept);
    };
    if (!same("title", attempt.title))
        return false;
    if (attempt.title_only)
        return true;
    return same("price", attempt.price) && photo_count(item) == attempt.photos &&
           same("category", attempt.category) && same("explain", attempt.explain);
}

copy_search unconfirmed_copies(chrome_session& s, const unconfirmed_attempt& attempt,
                               const std::set<std::string>& in_book, tab_readings& tabs) {
    copy_search found;
    // This comes first so that tab_read below finds all three readings kept and walks no tab
    // again. A tab that was not read whole still offers the listings it has, and found.read
    // carries the doubt.
    found.read = tabs_whole(
        s, tabs, {listing_tab::on_sale, listing_tab::in_progress, listing_tab::completed});
    for (const listing_tab tab :
         {listing_tab::on_sale, listing_tab::in_progress, listing_tab::completed}) {
        for (const tab_listing& listing : tab_read(s, tabs, tab).listings) {
            // The tests that need no page come before the fetch below. The last one keeps an ID
            // from entering matches twice when a listing shows on two tabs or twice on one.
            if (tabs.deleted.contains(listing.id) || in_book.contains(listing.id) ||
                attempt.seen.contains(listing.id) || !tab_title_may_match(attempt, listing.title) ||
                std::find(found.matches.begin(), found.matches.end(), listing.id) !=
                    found.matches.end())
                continue;
            const std::optional<product_detail> item = mercari_detail_get(listing.id, &s);
            if (!item || !page_matches(attempt, *item))
                continue;
            found.matches.push_back(listing.id);
            if (tab != listing_tab::on_sale)
                found.bought.insert(listing.id);
        }
    }
    return found;
}
