// The page settings file end to end: the test marketplace renames the item page's title
// element, the built-in table no longer reads the page, and a settings file naming the
// new element makes the reading work again, while a malformed one changes nothing.
#include "base/paths.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"
#include "marketplace/site_override.h"
#include "tests/marketplace/page_fixture.h"
#include "tests/support/headless_ui.h"

#include <algorithm>

namespace {

class SiteOverrideReading : public PageTest {
  protected:
    saved_values<site_table> saved_table{glb_site};

    void load_settings(const std::string& text) {
        phase();
        write_bytes(fs_path(glb_data.site_override), text);
        site_override_load();
    }
};

} // namespace

TEST_F(SiteOverrideReading, SettingsFileFollowsARenamedElement) {
    current_market->add_item(item_of("m7001"));
    current_market->set_item_title_renamed(true);
    EXPECT_FALSE(mercari_detail_get("m7001", browser.get()));

    load_settings("item_name h1.item-title\n");
    EXPECT_EQ(headless_statuses().size(), 1u);
    EXPECT_NE(headless_last_status().find("ページ設定ファイルを読み込めませんでした:1行目に"
                                          "「=」がありません(標準の設定を使います)"),
              std::string::npos);
    EXPECT_EQ(glb_site.item_name, ".item-name");
    EXPECT_FALSE(mercari_detail_get("m7001", browser.get()));

    load_settings("# 商品ページのタイトル\nitem_name = h1.item-title\n");
    const auto read = mercari_detail_get("m7001", browser.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("title"), "商品 m7001");
    EXPECT_EQ(read->at("price"), "1200");
}

// The test marketplace serves its pages where the marketplace does, whatever the table
// says: a page path the settings file gets wrong finds no page.
TEST_F(SiteOverrideReading, AWrongPagePathFindsNoPage) {
    load_settings("item_page_prefix = /jp/mypage/item/\n");
    EXPECT_EQ(glb_site.item_page_prefix, "/jp/mypage/item/");
    open_market().add_item(item_of("m7003"));
    EXPECT_FALSE(mercari_detail_get("m7003", browser.get()));
}

// An entry that is no valid CSS selector: the pages that use it do not read, nothing
// ends, and the entry is named once with the file.
TEST_F(SiteOverrideReading, AnInvalidSelectorLeavesThePageUnread) {
    current_market->add_item(item_of("m7002"));
    load_settings("item_name = h1..item-title\n");
    EXPECT_FALSE(mercari_detail_get("m7002", browser.get()));
    EXPECT_FALSE(mercari_detail_get("m7002", browser.get()));
    const std::string named =
        "ページ設定ファイル(site_override.txt)の項目 item_name が"
        "CSSセレクタとして正しくありません:h1..item-title\nこの項目を使うページは"
        "読み込めません。項目を直してから起動し直して下さい";
    const auto statuses = headless_statuses();
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                            [&](const std::string& s) { return s.ends_with(named); }),
              1);

    // In a page script: the tab and the photos.
    load_settings("item_name = .item-name\ntab_item_link = a..mypage-item-link\n"
                  "item_photo = img..owl-lazy\n");
    const collected<std::string> unread = mercari_list(browser.get());
    EXPECT_EQ(unread.found, std::vector<std::string>{});
    EXPECT_FALSE(unread.read); // a link selector the browser refuses reads nothing

    EXPECT_FALSE(mercari_detail_get("m7002", browser.get()));
    EXPECT_NE(headless_last_status().find("の項目 item_photo がCSSセレクタとして正しくありません"),
              std::string::npos);
}
