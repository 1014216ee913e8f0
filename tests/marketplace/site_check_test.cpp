// The page check end to end: real headless Chromium against the test marketplace, as it
// is and with a few of its elements renamed, then with the override lines for them.
#include "base/paths.h"
#include "marketplace/site.h"
#include "marketplace/site_check.h"
#include "marketplace/site_override.h"
#include "tests/marketplace/page_fixture.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

class SiteCheck : public PageTest {
  protected:
    saved_values<site_table> saved_table{glb_site};

    void SetUp() override {
        PageTest::SetUp();
        fake_item on_sale = item_of("m1001", "ワンピース", "¥2,000");
        on_sale.likes = 3;
        market.add_item(on_sale);
        market.add_item(item_of("m1002", "シャツ", "¥1,500"));
        market.add_item(item_of("m1003", "ニット", "¥1,800", fake_status::in_progress));
        market.add_item(item_of("m1004", "バッグ", "¥3,000", fake_status::completed));
    }

    // The check, with what it cost printed for the note.
    site_check_result check() {
        phase();
        const auto began = std::chrono::steady_clock::now();
        site_check_result result = mercari_site_check(*browser);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        std::cout << "page check: " << result.page_visits << " pages, " << result.commands
                  << " WebDriver commands, " << took.count() << " ms\n";
        return result;
    }

    static strings names_marked(const site_check_result& result, check_mark mark) {
        strings names;
        for (const checked_entry& entry : result.entries)
            if (entry.mark == mark)
                names.push_back(entry.element.name + " " + entry.page);
        return names;
    }

    static strings lines_of(const std::string& text) {
        strings lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static strings saved_pages() {
        strings names;
        for (const auto& file : fs::directory_iterator(fs_path(glb_data.site_check_pages)))
            names.push_back(path_text(file.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What the test marketplace's pages lack in the state the check sees them: no logged-out
// sign, no tab without items, one page a tab, no size select before a category, no brand
// candidates before typing, no notice, no result of an edit, no link to a new listing.
const strings absent_on_a_clean_market = {
    "logged_out_sign /jp/mypage/",
    "tab_empty_sign /jp/mypage/listings/listing/",
    "tab_next_page /jp/mypage/listings/listing/",
    "tab_empty_sign /jp/mypage/listings/in_progress/",
    "tab_next_page /jp/mypage/listings/in_progress/",
    "tab_empty_sign /jp/mypage/listings/completed/",
    "tab_next_page /jp/mypage/listings/completed/",
    "edit_result /jp/sell/edit/m1001/",
    "edit_error /jp/sell/edit/m1001/",
    "delete_done /jp/sell/edit/m1001/",
    "sell_size /jp/sell/",
    "sell_brand_candidate /jp/sell/",
    "listing_refusal_notice /jp/sell/",
    "sell_done_link /jp/sell/",
};

} // namespace

TEST_F(SiteCheck, ACleanMarketplaceMatchesEveryEntryAndChangesNothing) {
    const std::string state = market.state_text();
    const site_check_result result = check();

    EXPECT_EQ(market.state_text(), state);
    ASSERT_TRUE(result.logged_in);
    EXPECT_EQ(result.page_visits, 7);
    EXPECT_EQ(names_marked(result, check_mark::ng), strings{});
    EXPECT_EQ(names_marked(result, check_mark::absent), absent_on_a_clean_market);
    EXPECT_EQ(shown_texts().back(), "ページ構成チェック:すべての要素が見つかりました(" +
                                          std::to_string(result.entries.size()) + "件)");
    EXPECT_EQ(saved_pages(), strings{});

    const strings lines = lines_of(file_bytes(fs_path(glb_data.site_check)));
    EXPECT_EQ(lines.front(), clock_text("%Y/%m/%d %H:%M:%S", result.at));
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "OK\titem_name\t.item-name\t/jp/mypage/items/m1001/"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "なし\tsell_size\tselect[name='size']\t/jp/sell/"),
        lines.end());
    EXPECT_EQ(lines.size(), result.entries.size() + 1); // the time, then the entries
}

TEST_F(SiteCheck, RenamedElementsAreNamedAndTheOverrideLinesMendThemWithoutARestart) {
    site_override_load(); // no file yet: the built-in table
    market.set_pages_renamed(true);
    const std::string state = market.state_text();
    const site_check_result renamed = check();

    EXPECT_EQ(site_check_unmatched(renamed), (strings{"tab_item_link", "item_name", "sell_price"}));
    EXPECT_EQ(names_marked(renamed, check_mark::ng),
              (strings{"tab_item_link /jp/mypage/listings/in_progress/",
                       "tab_item_link /jp/mypage/listings/completed/",
                       "item_name /jp/mypage/items/m1001/", "sell_price /jp/sell/"}));
    EXPECT_EQ(names_marked(renamed, check_mark::absent), absent_on_a_clean_market);
    EXPECT_EQ(site_check_round_blockers(renamed), site_check_unmatched(renamed));
    EXPECT_EQ(shown_texts().back(),
              "ページ構成チェック:3件の要素が見つかりません(tab_item_link, item_name, sell_price)");
    EXPECT_EQ(saved_pages(),
              (strings{"item.html", "sell.html", "tab_completed.html", "tab_in_progress.html"}));
    // The saved page holds the new markup, for the override line.
    const std::string item_html = file_bytes(fs_path(glb_data.site_check_pages + "/item.html"));
    EXPECT_NE(item_html.find("<h1 class=\"item-title\">ワンピース</h1>"), std::string::npos);
    EXPECT_NE(file_bytes(fs_path(glb_data.site_check))
                  .find("\nNG\tsell_price\tinput[name='price']\t/jp/sell/\n"),
              std::string::npos);

    // The seller writes the lines; the next check reads the file again by itself.
    phase();
    write_bytes(fs_path(glb_data.site_override),
                "item_name = h1.item-title\n"
                "sell_price = input[name='sellingPrice']\n"
                "tab_item_link = a.mypage-item-link, a.transaction-item-link\n");
    EXPECT_TRUE(site_override_refresh());
    EXPECT_EQ(shown_texts().back(), "ページ設定ファイルの変更を読み込みました:変わった項目 "
                                      "tab_item_link, item_name, sell_price");
    EXPECT_FALSE(site_override_refresh()); // unchanged since
    const site_check_result mended = check();
    EXPECT_EQ(names_marked(mended, check_mark::ng), strings{});
    EXPECT_EQ(saved_pages(), strings{}); // the last check's pages only
    EXPECT_EQ(market.state_text(), state);

    // Removing the file puts the built-in entries back.
    phase();
    fs::remove(fs_path(glb_data.site_override));
    EXPECT_TRUE(site_override_refresh());
    EXPECT_EQ(glb_site.item_name, ".item-name");
    EXPECT_EQ(shown_texts().back(), "ページ設定ファイルの変更を読み込みました:変わった項目 "
                                      "tab_item_link, item_name, sell_price");
}

TEST_F(SiteCheck, ALoggedOutBrowserIsNotChecked) {
    wd_get(*browser, market.url(fake_logout_path));
    const site_check_result result = check();
    EXPECT_FALSE(result.logged_in);
    EXPECT_EQ(result.entries.size(), 0u);
    EXPECT_EQ(shown_texts().back(),
              "ページ構成チェック:メルカリにログインしていないため確認できませんでした");
}
