// The listing-tab collectors: they walk a tab of the seller's my-page page by page and
// collect the items it shows. Each page is read with one script after its heading is
// waited for, so a page costs the same few browser commands however many items it has.
#include "base/config.h"
#include "base/status.h"
#include "marketplace/own_session.h"
#include "marketplace/page_script.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"

#include <functional>
#include <set>

namespace {

using nlohmann::json;

struct tab_item {
    std::string href;                  // the link as the browser resolved it
    std::optional<std::string> status; // the text of its status element, when read
    std::string title;                 // the text of its title element, when read
};

// What a walk reads of each item besides its link.
struct tab_reading {
    bool status = false;
    bool title = false;
};

struct tab_page {
    std::vector<tab_item> items;
    std::optional<std::string> next; // the next page's URL
    bool read = true;                // false: a selector the browser refused
};

// Item links with their status and title texts (when asked for) and the next-page link.
// The selectors and the flags come as arguments[0], so the script text is fixed. A title
// selector the browser refuses reads as no title: the titles only narrow a search, so
// the links still read.
const std::string& tab_page_script() {
    static const std::string script = script_with_shown_text(R"JS(
var asked = arguments[0];
function titleOf(a) {
  try {
    var title = a.querySelector(asked.itemTitle);
    return title ? shownText(title) : '';
  } catch (e) {
    return '';
  }
}
var items = Array.prototype.map.call(document.querySelectorAll(asked.itemLink), function (a) {
  var status = asked.withStatus ? a.querySelector(asked.itemStatus) : null;
  return [a.href, status ? shownText(status) : null, asked.withTitle ? titleOf(a) : ''];
});
var next = document.querySelector(asked.nextPage);
return {items: items, next: next ? next.href : null};)JS");
    return script;
}

tab_page read_tab_page(chrome_session& s, tab_reading reading) {
    const json asked = {
        {"itemLink", glb_site.tab_item_link},   {"itemStatus", glb_site.tab_item_status},
        {"itemTitle", glb_site.tab_item_title}, {"nextPage", glb_site.tab_next_page},
        {"withStatus", reading.status},         {"withTitle", reading.title}};
    const json read = wd_execute_with(s, tab_page_script(), json::array({asked}));
    tab_page page;
    if (!read.is_object()) {
        page.read = false; // a selector the browser refused: the page does not read
        return page;
    }
    for (const auto& item : read.value("items", json::array()))
        page.items.push_back(
            {item[0].get<std::string>(),
             item[1].is_string() ? std::optional(item[1].get<std::string>()) : std::nullopt,
             item[2].is_string() ? item[2].get<std::string>() : std::string()});
    if (read.contains("next") && read["next"].is_string())
        page.next = read["next"].get<std::string>();
    return page;
}

std::string page_key(const tab_page& page) {
    std::string key;
    for (const auto& item : page.items)
        key += item.href + "\n";
    return key;
}

// The address is a page of the marketplace's own host. The tabs are read in the logged-in
// browser, so a link elsewhere (another host, a local file) is never followed.
bool on_marketplace(const std::string& url) {
    return url.starts_with(market_page("/"));
}

// The page now shown is a tab page that read: its heading shows (waited for), or the
// tab's sign of no items does. Otherwise it is named: the page is read all the same, but
// what it lacks proves nothing.
bool tab_page_read(chrome_session& s, const std::string& url) {
    if (elm_wait(s, site_element(&site_table::tab_head)) || wd_find(s, glb_site.tab_empty_sign))
        return true;
    echo("ページを読み込めませんでした(tab_head「" + glb_site.tab_head +
         "」が表示されません):" + url);
    return false;
}

// Reads the tab at path page by page, handing every item to take in order; true when
// every page read. The tab ends on a page without items, on a page without a next-page
// link, where the next-page link leads off the marketplace, and where the next page is one
// already read (its URL, or the same items as a page read before).
bool walk_tab(chrome_session& s, std::string_view path, tab_reading reading,
              const std::function<void(const tab_item&)>& take) {
    std::set<std::string> urls_read, pages_read;
    std::string url = market_page(path);
    bool all_read = true;
    while (true) {
        wd_get(s, url);
        all_read = tab_page_read(s, url) && all_read;
        urls_read.insert(url);
        const tab_page page = read_tab_page(s, reading);
        all_read = page.read && all_read;
        if (page.items.empty())
            return all_read;
        if (!pages_read.insert(page_key(page)).second) {
            trace("既に読んだページです:" + url);
            return all_read;
        }
        for (const auto& item : page.items)
            take(item);
        if (!page.next) {
            trace("次のページへのリンクがありません:" + url);
            return all_read;
        }
        if (!on_marketplace(*page.next)) {
            trace("次のページへのリンクがマーケットのページではないため読みません:" + *page.next);
            return all_read;
        }
        if (urls_read.count(*page.next)) {
            trace("次のページは既に読んだページです:" + *page.next);
            return all_read;
        }
        url = *page.next;
    }
}

// The item's product ID, or empty after a trace when its link holds none.
std::string id_of_item(const tab_item& item) {
    std::string pid = product_id_of(item.href);
    if (pid.empty())
        trace("商品IDのないリンクを飛ばします:" + item.href);
    return pid;
}

void announce(int n, const std::string& pid) {
    echo("[追加]取得" + std::to_string(n) + "件目:" + pid);
}

void finish(size_t count) {
    echo("商品リスト取得完了(" + std::to_string(count) + "件)");
    user_sleep();
}

void finish(chrome& own, size_t count) {
    own.reset();
    finish(count);
}

const std::string trading_list_start = "取引中・売却済リスト取得開始";

} // namespace

collected<std::string> mercari_list(chrome_session* driver) {
    echo("出品中リスト取得開始");
    chrome own;
    chrome_session& s = session_or_own(driver, own, "");
    collected<std::string> links;
    links.read =
        walk_tab(s, glb_site.tab_on_sale_path, {.status = true}, [&links](const tab_item& item) {
            if (!item.status) {
                trace("状態の表示がない商品リンクを飛ばします:" + item.href);
                return;
            }
            if (*item.status != glb_site.status_on_sale)
                return;
            const std::string pid = id_of_item(item);
            if (pid.empty())
                return;
            links.found.push_back(item.href);
            announce(static_cast<int>(links.found.size()), pid);
        });
    finish(own, links.found.size());
    return links;
}

collected<std::string> mercari_trading_list(chrome_session* driver, trading_mode mode) {
    echo(trading_list_start);
    chrome own;
    chrome_session& s = session_or_own(driver, own, "");
    collected<std::string> ids;
    auto take = [&ids](const tab_item& item) {
        const std::string pid = id_of_item(item);
        if (pid.empty())
            return;
        ids.found.push_back(pid);
        announce(static_cast<int>(ids.found.size()), pid);
    };
    ids.read = walk_tab(s, glb_site.tab_in_progress_path, {}, take);
    if (mode == trading_mode::all)
        ids.read = walk_tab(s, glb_site.tab_completed_path, {}, take) && ids.read;
    finish(own, ids.found.size());
    return ids;
}

collected<tab_listing> mercari_tab_listings(chrome_session& driver, listing_tab tab,
                                            tab_words words) {
    const std::string& path = tab == listing_tab::on_sale       ? glb_site.tab_on_sale_path
                              : tab == listing_tab::in_progress ? glb_site.tab_in_progress_path
                                                                : glb_site.tab_completed_path;
    const bool spoken = words == tab_words::trading_list;
    if (spoken)
        echo(trading_list_start);
    collected<tab_listing> listings;
    listings.read =
        walk_tab(driver, path, {.title = true}, [&listings, spoken](const tab_item& item) {
            std::string pid = id_of_item(item);
            if (pid.empty())
                return;
            if (spoken)
                announce(static_cast<int>(listings.found.size()) + 1, pid);
            listings.found.push_back({std::move(pid), item.title});
        });
    if (spoken)
        finish(listings.found.size());
    return listings;
}
