// The edit page end to end: real headless Chromium changes prices and deletes listings
// on the test marketplace's edit pages, and reads the like and comment counts of its
// item pages. What the marketplace received is read back from its log.
#include "base/paths.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"
#include "marketplace/site_override.h"
#include "tests/marketplace/page_fixture.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"

#include <algorithm>

namespace {

using strings = std::vector<std::string>;

class ListingEdit : public PageTest {
  protected:
    saved_values<site_table> saved_table{glb_site};

    void load_settings(const std::string& text) {
        write_bytes(fs_path(glb_data.site_override), text);
        site_override_load();
        phase();
    }
    // The product IDs on the on-sale tab.
    strings on_sale_tab() {
        strings ids;
        for (const tab_listing& l : mercari_tab_listings(*browser, listing_tab::on_sale).found)
            ids.push_back(l.id);
        return ids;
    }
    bool shown(const std::string& text) {
        const strings texts = shown_texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

} // namespace

TEST_F(ListingEdit, PriceChangeShowsOnTheItemPageAndOutOfRangePricesAreRefused) {
    fake_market& m = open_market();
    m.add_item(item_of("m8001", "値下げする商品", "¥1,200"));

    const listing_change_result cut = mercari_price_change(*browser, "m8001", 1100);
    EXPECT_EQ(cut.outcome, listing_change::done);
    EXPECT_EQ(cut.message, "");
    EXPECT_EQ(m.price_of("m8001"), 1100);
    EXPECT_TRUE(shown("価格を変更します:m8001 1200→1100円"));
    EXPECT_TRUE(shown("価格を変更しました:m8001 1100円"));
    const auto read = mercari_detail_get("m8001", browser.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("price"), "1100");
    wd_get(*browser, m.url(fake_tab_on_sale_path));
    EXPECT_EQ(wd_execute(*browser,
                         "return document.querySelector('.mypage-item-price').textContent;", {}),
              "¥1,100");

    // The marketplace's limits, at and beyond either end: the page says why it refuses.
    const struct {
        long long price;
        listing_change outcome;
        long long after;
    } cases[] = {
        {299, listing_change::refused, 1100},
        {300, listing_change::done, 300},
        {10'000'000, listing_change::refused, 300},
        {9'999'999, listing_change::done, 9'999'999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        phase();
        const listing_change_result r = mercari_price_change(*browser, "m8001", c.price);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(m.price_of("m8001"), c.after);
        if (c.outcome == listing_change::refused) {
            EXPECT_EQ(r.message, "300以上9,999,999以下で入力してください");
            EXPECT_TRUE(shown("[エラー]価格の変更ができませんでした:m8001 "
                              "300以上9,999,999以下で入力してください"));
        }
    }
    const std::vector<fake_edit_request> log = m.edit_requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1].price, "299");
    EXPECT_FALSE(log[1].accepted);
    EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](const fake_edit_request& r) {
        return r.kind == fake_edit_kind::price && r.id == "m8001";
    }));
    EXPECT_EQ(m.deleted_ids(), strings{});
}

TEST_F(ListingEdit, DeleteTakesTheListingOffTheTab) {
    fake_market& m = open_market();
    m.add_item(item_of("m8101"));
    m.add_item(item_of("m8102"));

    const listing_change_result r = mercari_listing_delete(*browser, "m8101");
    EXPECT_EQ(r.outcome, listing_change::done);
    EXPECT_EQ(m.deleted_ids(), strings{"m8101"});
    EXPECT_TRUE(shown("出品を削除します:m8101"));
    EXPECT_TRUE(shown("出品を削除しました:m8101"));
    EXPECT_EQ(on_sale_tab(), strings{"m8102"});
    const std::vector<fake_edit_request> log = m.edit_requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, fake_edit_kind::remove);
    EXPECT_EQ(log[0].id, "m8101");
}

// A listing that is not on sale has no form: nothing is asked of the marketplace.
TEST_F(ListingEdit, ListingsNotOnSaleAreLeftAlone) {
    fake_market& m = open_market();
    m.add_item(item_of("m8201", fake_status::in_progress));
    m.add_item(item_of("m8202", fake_status::completed));
    m.add_item(item_of("m8203"));
    ASSERT_EQ(mercari_listing_delete(*browser, "m8203").outcome, listing_change::done);
    for (const char* id : {"m8201", "m8202", "m8203", "m8299"}) {
        SCOPED_TRACE(id);
        phase();
        const listing_change_result gone = mercari_listing_delete(*browser, id);
        EXPECT_EQ(gone.outcome, listing_change::failed);
        EXPECT_EQ(gone.message, "編集ページに削除ボタンがない");
        EXPECT_TRUE(shown("[エラー]編集ページに削除ボタンがないため出品の削除を中止しました:" +
                          std::string(id)));
        EXPECT_EQ(mercari_price_change(*browser, id, 1000).outcome, listing_change::failed);
    }
    EXPECT_EQ(m.deleted_ids(), strings{"m8203"});
    EXPECT_EQ(m.edit_requests().size(), 1u);
    EXPECT_EQ(m.price_of("m8201"), 1200);
}

TEST_F(ListingEdit, FailingDeletes) {
    const struct {
        fake_edit_failure how;
        listing_change outcome;
        const char* message;
        strings deleted;
    } cases[] = {
        {fake_edit_failure::error_shown,
         listing_change::refused,
         "削除できませんでした。時間をおいてもう一度お試しください",
         {}},
        {fake_edit_failure::no_answer, listing_change::failed, "結果が表示されない", {}},
        {fake_edit_failure::done_unseen, listing_change::failed, "結果が表示されない", {"m8301"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + std::to_string(static_cast<int>(c.how)));
        fake_market& m = open_market();
        m.add_item(item_of("m8301"));
        m.fail_next_delete(1, c.how);
        phase();
        const listing_change_result r = mercari_listing_delete(*browser, "m8301");
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(m.deleted_ids(), c.deleted);
        EXPECT_EQ(shown("[エラー]出品の削除を確かめられませんでした:m8301"),
                  c.outcome == listing_change::failed);
        // The next try finds the listing deleted or deletes it.
        const listing_change_result again = mercari_listing_delete(*browser, "m8301");
        EXPECT_EQ(again.outcome, c.deleted.empty() ? listing_change::done : listing_change::failed);
        EXPECT_EQ(m.deleted_ids(), strings{"m8301"});
    }
}

TEST_F(ListingEdit, LikeAndCommentCounts) {
    fake_market& m = open_market();
    const struct {
        const char* id;
        int likes, comments;
        const char* like;
        const char* comment;
    } cases[] = {
        {"m8401", 0, 0, "0", "0"},
        {"m8402", 3, 0, "3", "0"},
        {"m8403", 0, 1, "0", "1"},
        {"m8404", 1234, 56, "1234", "56"},
    };
    for (const auto& c : cases) {
        m.add_item(item_of(c.id));
        m.set_likes(c.id, c.likes);
        m.set_comments(c.id, c.comments);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto read = mercari_detail_get(c.id, browser.get());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->at("like"), c.like);
        EXPECT_EQ(read->at("comments"), c.comment);
    }
    // A page whose count elements are not there says nothing of the counts.
    m.set_item_counts_shown(false);
    const auto unread = mercari_detail_get("m8402", browser.get());
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->at("like"), "");
    EXPECT_EQ(unread->at("comments"), "");
    EXPECT_EQ(unread->at("title"), "商品 m8402");
}

// The page settings file corrects the new entries like the others: a price field the
// page no longer has stops the change before anything is posted, and naming it anew
// makes the change work again.
TEST_F(ListingEdit, PageSettingsCorrectTheEditPage) {
    fake_market& m = open_market();
    m.add_item(item_of("m8501"));
    load_settings("edit_price = input[name='sellPrice']\n");
    EXPECT_EQ(mercari_price_change(*browser, "m8501", 1000).outcome, listing_change::failed);
    EXPECT_TRUE(shown("[エラー]編集ページに価格の入力欄がないため価格の変更を中止しました:m8501"));
    load_settings("edit_price = form#edit-form input[inputmode='numeric']\n");
    EXPECT_EQ(mercari_price_change(*browser, "m8501", 1000).outcome, listing_change::done);
    EXPECT_EQ(m.price_of("m8501"), 1000);
    EXPECT_EQ(m.edit_requests().size(), 1u);
}

// The delete acts on nothing but the listing asked for, on a dialog of its own opening:
// an edit page that is another listing's, or a confirmation already showing, stops it
// before anything is pressed.
TEST_F(ListingEdit, DeleteStopsOnAnotherListingsPageOrAConfirmationItDidNotOpen) {
    fake_market& m = open_market();
    m.add_item(item_of("m8601"));
    m.add_item(item_of("m8602"));

    // The page of m8602, at an address that ends in the listing asked for.
    load_settings("edit_page_prefix = /jp/sell/edit/m8602/?\n");
    EXPECT_EQ(mercari_listing_delete(*browser, "m8601").outcome, listing_change::failed);
    EXPECT_TRUE(shown("[エラー]編集ページがm8601のものではないため出品の削除を中止しました:m8601"));
    EXPECT_EQ(mercari_price_change(*browser, "m8601", 900).outcome, listing_change::failed);

    // A confirm button that shows before the delete button is pressed (on the table as
    // built, since a settings file corrects the table as it stands).
    glb_site = site_table{};
    load_settings("delete_confirm = button.item-delete-button\n");
    EXPECT_EQ(mercari_listing_delete(*browser, "m8601").outcome, listing_change::failed);
    EXPECT_TRUE(shown("[エラー]削除ボタンを押す前から確認画面が出ているため出品の削除を"
                      "中止しました:m8601"));

    EXPECT_EQ(m.edit_requests().size(), 0u);
    EXPECT_EQ(m.deleted_ids(), strings{});
    EXPECT_EQ(m.price_of("m8601"), 1200);
}
