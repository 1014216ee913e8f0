// The listing-tab collectors end to end: real headless Chromium against the test
// marketplace's tabs, paged as the test chooses.
#include "marketplace/pages.h"
#include "marketplace/site.h"
#include "tests/marketplace/page_fixture.h"

namespace {

using strings = std::vector<std::string>;

class Collectors : public PageTest {};

strings added(const strings& ids) {
    strings messages;
    for (size_t i = 0; i < ids.size(); ++i)
        messages.push_back("[追加]取得" + std::to_string(i + 1) + "件目:" + ids[i]);
    return messages;
}

strings concat(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ProductId, FirstMatchOfTheLetterMAndDigits) {
    EXPECT_EQ(product_id_of("https://jp.mercari.com/jp/items/m12345/?ref=m9"), "m12345");
    EXPECT_EQ(product_id_of("http://127.0.0.1:8080/jp/mypage/items/shop-x/"), "");
    EXPECT_EQ(product_id_of(""), "");
}

TEST_F(Collectors, OnSaleTab) {
    // Pages of two; a paused item and a link without product ID are skipped, neither
    // advancing the count; links come as the browser resolved them.
    struct paging_case {
        const char* name;
        int last_page_next; // 0: the last page has no next link
        int pages_read;
        std::string next_url = {}; // the last page's next link instead, relative to the host
    };
    const paging_case cases[] = {
        {"ends without a next link", 0, 3},
        {"last page links to itself", 3, 3},
        {"last page links to the first", 1, 4}, // "?page=1" is read once more, then seen
        // Never followed off the marketplace: a local file, another host (the same server
        // by another name).
        {"last page links to a local file", 0, 3, "file:///etc/hostname"},
        {"last page links to another host", 0, 3, "//localhost:{port}/jp/mypage/?page=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_market& m = open_market();
        m.set_page_size(2);
        m.set_last_page_next(c.last_page_next);
        std::string next_url = c.next_url;
        if (const size_t at = next_url.find("{port}"); at != std::string::npos)
            next_url.replace(at, 6, m.url().substr(m.url().rfind(':') + 1));
        m.set_last_page_next_url(next_url);
        m.add_item(item_of("m1001"));
        m.add_item(item_of("m1002", fake_status::stopped));
        m.add_item(item_of("m1003"));
        m.add_item(item_of("shop-x"));
        m.add_item(item_of("m1005"));
        m.add_item(item_of("m1006", fake_status::in_progress)); // on another tab
        phase();
        const collected<std::string> read = mercari_list(browser.get());
        EXPECT_TRUE(read.read);
        const strings& links = read.found;
        EXPECT_EQ(links, (strings{m.item_url("m1001"), m.item_url("m1003"), m.item_url("m1005")}));
        EXPECT_EQ(shown_texts(),
                  concat(concat({"出品中リスト取得開始"}, added({"m1001", "m1003", "m1005"})),
                         {"商品リスト取得完了(3件)"}));
        EXPECT_EQ(m.requests(fake_tab_on_sale_path), c.pages_read);
        EXPECT_EQ(waited(), 3);
    }
    // An empty first page, on a session of the collector's own (the fixture's browser
    // ends first: one profile serves one browser): start and end messages only.
    browser.reset();
    open_market();
    phase();
    const collected<std::string> empty = mercari_list();
    EXPECT_EQ(empty.found, strings{});
    EXPECT_TRUE(empty.read);
    EXPECT_EQ(shown_texts(), (strings{"出品中リスト取得開始", "商品リスト取得完了(0件)"}));
    EXPECT_EQ(current_market->requests(fake_tab_on_sale_path), 1);
    EXPECT_EQ(waited(), 3 + 3);
}

TEST_F(Collectors, TradingTabs) {
    fake_market& m = open_market();
    m.set_page_size(2);
    for (const char* id : {"m2001", "m2002", "m2003"})
        m.add_item(item_of(id, fake_status::in_progress));
    m.add_item(item_of("m3001", fake_status::completed));
    m.add_item(item_of("m2002", fake_status::completed)); // shows on both tabs
    m.add_item(item_of("m4001"));                         // on sale: read by neither

    struct mode_case {
        trading_mode mode;
        strings ids;
    };
    const mode_case cases[] = {
        {trading_mode::all, {"m2001", "m2002", "m2003", "m3001", "m2002"}},
        {trading_mode::trading, {"m2001", "m2002", "m2003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        phase();
        const collected<std::string> read = mercari_trading_list(browser.get(), c.mode);
        EXPECT_EQ(read.found, c.ids);
        EXPECT_TRUE(read.read);
        EXPECT_EQ(shown_texts(),
                  concat(concat({"取引中・売却済リスト取得開始"}, added(c.ids)),
                         {"商品リスト取得完了(" + std::to_string(c.ids.size()) + "件)"}));
        EXPECT_EQ(waited(), 3);
    }
    EXPECT_EQ(m.requests(fake_tab_in_progress_path), 2 * 2);
    EXPECT_EQ(m.requests(fake_tab_completed_path), 1);
    EXPECT_EQ(m.requests(fake_tab_on_sale_path), 0);
}

// Each tab's listings with the titles the tab shows, whatever their status, without a
// message per listing. A title entry the browser refuses as a selector leaves the titles
// empty, never the listings unread.
TEST_F(Collectors, TabListingsWithTheirTitles) {
    fake_market& m = open_market();
    m.set_page_size(2);
    for (const auto& [id, status] : {std::pair{"m5001", fake_status::on_sale},
                                     {"m5002", fake_status::stopped},
                                     {"m5003", fake_status::on_sale},
                                     {"m5004", fake_status::in_progress},
                                     {"m5005", fake_status::completed}}) {
        fake_item item = item_of(id, status);
        item.title = std::string("帽子  ") + id;
        m.add_item(item);
    }
    using listings = std::vector<std::pair<std::string, std::string>>;
    const auto read = [this](listing_tab tab) {
        listings found;
        for (const tab_listing& l : mercari_tab_listings(*browser, tab).found)
            found.emplace_back(l.id, l.title);
        return found;
    };
    phase();
    EXPECT_EQ(
        read(listing_tab::on_sale),
        (listings{{"m5001", "帽子 m5001"}, {"m5002", "帽子 m5002"}, {"m5003", "帽子 m5003"}}));
    EXPECT_EQ(read(listing_tab::in_progress), (listings{{"m5004", "帽子 m5004"}}));
    EXPECT_EQ(read(listing_tab::completed), (listings{{"m5005", "帽子 m5005"}}));
    EXPECT_EQ(shown_texts(), strings{});

    const std::string built_in = glb_site.tab_item_title;
    glb_site.tab_item_title = "div[";
    EXPECT_EQ(read(listing_tab::in_progress), (listings{{"m5004", ""}}));
    glb_site.tab_item_title = built_in;
}

// A page that did not read is not an empty page: a tab reads when its heading shows, or,
// without it, the tab's sign of no items. A maintenance page (503), a logged-out page and
// a page without either are named and read as unread, and what they show is still found.
TEST_F(Collectors, TellsATabReadAndEmptyFromOneThatDidNotRead) {
    const std::string built_in_head = glb_site.tab_head;
    struct read_case {
        const char* name;
        bool down = false;       // the tab answers the maintenance page
        bool logged_out = false; // the browser is logged out
        bool heading_gone = false;
        bool with_item = false;
        bool read = false;
    };
    const read_case cases[] = {
        {"empty, its heading showing", false, false, false, false, true},
        {"empty, no heading but its sign of no items", false, false, true, false, true},
        {"items, no heading", false, false, true, true, false},
        {"maintenance page", true, false, false, false, false},
        {"logged out", false, true, false, false, false},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_market& m = open_market();
        if (c.with_item)
            m.add_item(item_of("m6001", fake_status::in_progress));
        m.set_tab_down(fake_tab_in_progress_path, c.down);
        if (c.logged_out)
            wd_get(*browser, m.url(fake_logout_path));
        glb_site.tab_head = c.heading_gone ? "h2.renamed-head" : built_in_head;
        phase();
        const collected<std::string> read =
            mercari_trading_list(browser.get(), trading_mode::trading);
        EXPECT_EQ(read.read, c.read);
        EXPECT_EQ(read.found, c.with_item ? strings{"m6001"} : strings{});
        const strings shown = shown_texts();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const std::string& s) {
                                    return s.starts_with("ページを読み込めませんでした(tab_head");
                                }),
                  c.read ? 0 : 1);
        if (c.logged_out)
            wd_get(*browser, m.url(fake_login_path));
    }
    glb_site.tab_head = built_in_head;
}
