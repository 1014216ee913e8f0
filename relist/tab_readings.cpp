/*
 * Walks a listing tab through the browser, keeps the result in the caller's tab_readings and
 * answers later questions from there. tab_read takes a kept reading as it is, while tabs_whole
 * also compares the order numbers and may walk a tab again. Both rely on read_now, which numbers
 * each walk and stores it. The functions after them need no browser: they combine the kept
 * readings with the listed and deleted sets.
 */
#include "relist/tab_readings.h"

#include <algorithm>

namespace {

template <class Tabs> auto& reading_of(Tabs& tabs, listing_tab tab) {
    return tab == listing_tab::on_sale       ? tabs.on_sale
           : tab == listing_tab::in_progress ? tabs.in_progress
                                             : tabs.completed;
}

const tab_reading& read_now(chrome_session& driver, tab_readings& tabs, listing_tab tab,
                            tab_words words) {
    collected<tab_listing> read = mercari_tab_listings(driver, tab, words);
    tab_reading reading;
    reading.whole = read.read;
    reading.order = ++tabs.reads;
    for (const tab_listing& listing : read.found)
        reading.ids.insert(listing.id);
    reading.listings = std::move(read.found);
    // The new reading replaces the tab's old one, so iterators into the old listings are dead
    // after this.
    return reading_of(tabs, tab).emplace(std::move(reading));
}

} // namespace

const tab_reading& tab_read(chrome_session& driver, tab_readings& tabs, listing_tab tab,
                            tab_words words) {
    if (const std::optional<tab_reading>& reading = reading_of(tabs, tab))
        return *reading;
    return read_now(driver, tabs, tab, words);
}

bool tabs_whole(chrome_session& driver, tab_readings& tabs, std::initializer_list<listing_tab> in) {
    bool whole = true;
    int ahead = 0; // the order of the reading of the tab before in the flow
    for (const listing_tab tab :
         {listing_tab::on_sale, listing_tab::in_progress, listing_tab::completed}) {
        if (std::find(in.begin(), in.end(), tab) == in.end())
            continue;
        const std::optional<tab_reading>& kept = reading_of(tabs, tab);
        // With on sale read 2nd and in progress 1st, 1 > 2 fails and in progress is walked again
        // as 3rd. Starting from 0 lets the first tab asked for pass with any kept reading.
        const tab_reading& reading =
            kept && kept->order > ahead ? *kept : read_now(driver, tabs, tab, tab_words::quiet);
        whole = reading.whole && whole;
        ahead = reading.order;
    }
    return whole;
}

bool tab_shows(const tab_readings& tabs, listing_tab tab, const std::string& id) {
    const std::optional<tab_reading>& reading = reading_of(tabs, tab);
    return reading && reading->ids.contains(id) && !tabs.deleted.contains(id);
}

bool on_sale_now(const tab_readings& tabs, const std::string& id) {
    return tab_shows(tabs, listing_tab::on_sale, id) ||
           (tabs.listed.contains(id) && !tabs.deleted.contains(id));
}

std::set<std::string> listings_known(const tab_readings& tabs) {
    // Deleted listings are not taken out: they too existed before a later submit.
    std::set<std::string> known = tabs.listed;
    for (const std::optional<tab_reading>* reading :
         {&tabs.on_sale, &tabs.in_progress, &tabs.completed})
        if (*reading)
            known.insert((*reading)->ids.begin(), (*reading)->ids.end());
    return known;
}
