#pragma once
// The page check: the seller's pages opened one by one in the browser, and on each every
// element of the page table that the tool uses there counted, so that an element the
// marketplace renamed is named before a round needs it, with the page's markup kept for
// whoever writes the override line. It only looks: it fills, submits, saves and deletes
// nothing.
#include <string>
#include <vector>

#include "base/clock.h"
#include "browser/session.h"

// What the check found of one entry on one page.
enum class check_mark {
    ok,     // it matched
    ng,     // it matched nothing where the page must show it
    absent, // it matched nothing where the page may lack it (an optional part of the page,
            // or one that shows only after an action or in another state)
};

struct checked_entry {
    check_mark mark = check_mark::ok;
    page_element element;
    std::string page;         // the page's path
    bool round_needs = false; // a relisting round cannot read or fill its page without it
};

struct site_check_result {
    bool logged_in = false; // false: the my-page shows the seller logged out; nothing counted
    wall_time at{};
    std::vector<checked_entry> entries;   // in the order checked
    std::vector<std::string> pages_saved; // the pages with an NG, as saved (absolute paths)
    int page_visits = 0;
    long commands = 0; // WebDriver commands sent
};

// Opens the my-page, the three listing tabs, the item page and the edit page of one of the
// seller's listings on sale (when the on-sale tab shows one) and the sell page, and counts
// every entry used there. Saves the pages with an NG in site_check/ (the last check's
// only) and writes site_check.txt.
site_check_result mercari_site_check(chrome_session& s);

// The names of the entries with an NG, each once, in the order checked.
std::vector<std::string> site_check_unmatched(const site_check_result& result);
// The names of those that a relisting round needs.
std::vector<std::string> site_check_round_blockers(const site_check_result& result);

// The text of site_check.txt: the time, then "{OK|NG|なし}\t{name}\t{selector}\t{path}" a
// line.
std::string site_check_text(const site_check_result& result);

// The status line's words for the result ("ページ構成チェック:2件の要素が見つかりません(...)").
std::string site_check_summary(const site_check_result& result);

// The override line to try for an entry, as the page settings file takes it.
std::string site_check_override_line(const checked_entry& entry);
