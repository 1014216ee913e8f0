#pragma once
// Our test marketplace: a small HTTP server on 127.0.0.1, on a free port, that serves
// the marketplace's pages in their own structure and with their own selectors. Tests
// start it, fill it with the seller's items, point the marketplace settings at it, read
// back what the sell form listed, and stop it by destroying it. Every member function
// is safe to call while the browser is loading pages.
//
// Pages, while the login cookie is set (their logged-out forms ask to log in):
// - the my-page ("section.mypage-user-icon h2" with the seller's name and a member image
//   under the image host's "/thumb/members");
// - the three listing tabs (on sale, in progress, completed), page_size items a page,
//   "?page={n}", with a "li.pager-next a" link on every page but the last; item links
//   are relative paths and their status elements hold nested and hidden text;
// - the item pages "/jp/mypage/items/{id}/": title, description, price, a carousel of
//   lazy photos served by this server (and one cloned image without data-src), and the
//   detail table; a row whose value is empty is left out; a like button
//   "button.item-button-like" and a comment button "button.item-button-comment" that show
//   their counts after their labels, or only their labels while the count is 0 (both
//   left out by set_item_counts_shown(false)). An unknown id gives a page without title;
// - the sell page: photos, title, description, category selects that appear level by
//   level after each choice, a size select for the categories that have sizes, a brand
//   input offering "li[id*=brand-]" candidates after typing, the five selects, the price
//   and a submit button. Submitting creates a listing (also added to the on-sale tab) and
//   shows the link "出品した商品をみる" confirm_delay seconds of the tool's clock later.
//   Categories (levels; sizes after the first option "---"):
//     レディース > トップス > Tシャツ/カットソー(半袖/袖なし)  (XS(SS), S, M, L, XL(LL))
//     レディース > トップス > ニット/セーター                    (XS(SS), S, M, L, XL(LL))
//     レディース > バッグ > ハンドバッグ
//     メンズ > 靴 > スニーカー                 (25cm, 25.5cm, 26cm, 26.5cm, 27cm)
//     本・音楽・ゲーム > 本;  本・音楽・ゲーム > 漫画
//     おもちゃ・ホビー・グッズ > トレーディングカード > ポケモンカードゲーム > シングルカード
//   Brands (name<br>reading): ザラ (ZARA), ザノースフェイス (THE NORTH FACE), ナイキ (NIKE),
//   アディダス (adidas), ユニクロ (UNIQLO), シャネル (CHANEL); typing shows those whose
//   name or reading holds the text typed.
//   Conditions: 新品、未使用, 未使用に近い, 目立った傷や汚れなし, やや傷や汚れあり,
//   傷や汚れあり, 全体的に状態が悪い. Payers: 送料込み(出品者負担), 着払い(購入者負担).
//   Methods: 未定, らくらくメルカリ便, ゆうゆうメルカリ便, ゆうメール, レターパック,
//   普通郵便(定形、定形外), クロネコヤマト, ゆうパック, クリックポスト, ゆうパケット.
//   Areas: the 47 prefectures, then 未定. Days: 1~2日で発送, 2~3日で発送, 4~7日で発送.
// - the edit page of each listing on sale "/jp/sell/edit/{id}/": a form with the price
//   field "input[name='price']" and the save button "button[type='submit']", posted back
//   to the same path: a price from 300 to 9,999,999 becomes the listing's price (its
//   item page and tab show it) and the page shows ".edit-result" (or fail_next_save's
//   failure); any other is refused with the error ".form-error". The button
//   "button.item-delete-button" opens a dialog in the page ("[role='dialog']", hidden
//   until then) whose "button.modal-confirm" posts to "/jp/sell/delete/{id}/": the
//   listing leaves every tab and its pages, and a done page shows ".delete-complete" (or
//   fail_next_delete's failure). The edit page of a listing not on sale (bought, deleted,
//   unknown) shows a ".form-error" notice and no form.
//   Every post of either is logged (edit_requests).
// "/jp/login/" sets the login cookie (persistent, so it lives on in the browser profile),
// "/jp/logout/" clears it.
//
// On the virtual clock, the delayed link needs clock_moved() after each wait (see
// fake_market_use_virtual_clock), so that the page has shown it before the tool looks.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"

enum class fake_status {
    on_sale,     // on the on-sale tab, status "出品中"
    stopped,     // on the on-sale tab, status "公開停止中"
    in_progress, // on the in-progress tab
    completed,   // on the completed tab
};

// One item of the seller, as its pages show it. Empty texts leave their row out.
struct fake_item {
    std::string id; // "m" and digits; any other text makes a link without product ID
    std::string title = "テスト商品";
    std::string description = "テスト商品の説明です。\n二行目";
    std::string price_text = "¥1,200";
    std::vector<std::string> category = {"レディース", "トップス",
                                         "Tシャツ/カットソー(半袖/袖なし)"};
    std::string size = "M";
    std::string brand;
    std::string condition = "目立った傷や汚れなし";
    std::string shipping_fee = "送料込み(出品者負担)";
    std::string shipping_way = "らくらくメルカリ便";
    std::string shipping_from = "東京都";
    std::string shipping_span = "2~3日で発送";
    std::vector<std::string> photos; // the bytes of each photo, in order
    // More detail-table rows (label, value), shown after the usual ones.
    std::vector<std::pair<std::string, std::string>> extra_rows;
    fake_status status = fake_status::on_sale;
    int likes = 0;    // shown on the item page
    int comments = 0; // shown on the item page
};

// How a price save or a delete that fail_next_save or fail_next_delete makes fail goes.
enum class fake_edit_failure {
    error_shown, // the edit page comes back with an error; nothing is changed
    no_answer,   // the page never shows an outcome; nothing is changed
    done_unseen, // the change is made, but the page never shows it
};

// What an edit page's post asked for.
enum class fake_edit_kind { price, remove };

// One post of an edit page's form, as the marketplace received it.
struct fake_edit_request {
    fake_edit_kind kind = fake_edit_kind::price;
    std::string id;
    std::string price;     // the price field as posted (price changes)
    bool accepted = false; // the change was made
};

// Bytes that begin as a JPEG does, as the tool checks a photo, followed by label: a
// photo for tests that only follow it from the item to its copy.
inline std::string fake_photo(const std::string& label) {
    return "\xFF\xD8\xFF\xE0" + label;
}

// An item with its ID, the title "商品 {id}", the status and the defaults of fake_item
// otherwise: no photo.
fake_item item_of(const std::string& id, fake_status status = fake_status::on_sale);
// An item with its ID, title, price text and status and one photo, as the relisting
// follows it from the item to its copy.
fake_item item_of(const std::string& id, const std::string& title, const std::string& price,
                  fake_status status = fake_status::on_sale);

// A listing made through the sell form, as the marketplace received it.
struct fake_listing {
    std::string id;
    std::string title, description, price;
    std::vector<std::string> category; // the names chosen in the category selects
    std::string size;                  // empty when the form had no size select
    std::string brand;                 // the candidate chosen, empty when none
    std::string condition, shipping_fee, shipping_way, shipping_from, shipping_span;
    std::vector<std::string> photos; // the uploaded files' bytes, in order
    wall_time submitted;             // the tool's clock when the form was submitted
};

// The shop behind the pages; guarded by mutex, which the member functions take.
struct fake_shop {
    std::mutex mutex;
    std::condition_variable changed; // a listing became due or was shown
    std::vector<fake_item> items;    // in tab order; an id may show on two tabs
    std::vector<fake_listing> listings;
    std::map<std::string, bool> shown;   // listing id -> its link is on the page
    std::map<std::string, bool> waiting; // listing id -> will ever show its link
    std::map<std::string, std::chrono::steady_clock::time_point> polled;
    std::map<std::string, int> requests; // path -> count
    std::map<std::string, int> walks;    // path -> requests without a page number
    int page_size = 20;
    int last_page_next = 0;          // the last page's next link leads to this page; 0: none
    std::string last_page_next_url;  // or to this address, when not empty
    bool item_title_renamed = false; // see set_item_title_renamed
    bool pages_renamed = false;      // see set_pages_renamed
    bool newest_first = false;       // see set_newest_first
    int confirm_delay = 0;
    bool never_confirm = false;
    bool submit_creates_nothing = false;
    bool listing_limit = false;
    bool mypage_stalls = false;                 // see set_mypage_stalls
    std::set<std::string> tabs_down;            // see set_tab_down
    std::map<std::string, int> likes_at_submit; // see set_likes_at_next_submit
    std::function<void()> at_submit;            // see set_at_next_submit
    bool item_counts_shown = true;              // see set_item_counts_shown
    int failing_saves = 0;                      // see fail_next_save
    fake_edit_failure save_failure = fake_edit_failure::error_shown;
    int failing_deletes = 0; // see fail_next_delete
    fake_edit_failure delete_failure = fake_edit_failure::error_shown;
    std::vector<std::string> deleted; // in the order deleted
    std::vector<fake_edit_request> edit_requests;
};

struct fake_market;

// Where a test marketplace listens: a free port, or port when not 0; more_pages, when
// set, adds a program's own pages to the market's before it listens.
struct fake_market_start {
    int port = 0;
    std::function<void(fake_market&)> more_pages;
};

struct fake_market {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string seller_name = "テスト出品者";
    fake_shop shop;

    // Listening when constructed; throws std::runtime_error when the port is taken.
    explicit fake_market(fake_market_start start = {});
    ~fake_market(); // stops and joins
    fake_market(const fake_market&) = delete;
    fake_market& operator=(const fake_market&) = delete;

    // "http://127.0.0.1:{port}" followed by path.
    std::string url(std::string_view path = "") const;
    // The image host as the tool sees it: "127.0.0.1:{port}/static".
    std::string image_host() const;
    // Where photo n (from 0) of the item id is served.
    std::string photo_url(const std::string& id, size_t n) const;
    // The item page of id.
    std::string item_url(const std::string& id) const;

    void add_item(fake_item item);
    // Every item shown under id becomes in progress (bought) or completed.
    void buy(const std::string& id);
    void complete(const std::string& id);
    void set_page_size(int items_per_page);
    // The last page of each tab links to page (from 1) as its next page; 0: no link.
    void set_last_page_next(int page);
    // The last page of each tab links to url, written as it stands, as its next page.
    void set_last_page_next_url(const std::string& url);
    // The tabs show the items added last first, as the marketplace's own tabs do.
    void set_newest_first(bool newest);
    // The item pages give their title the class "item-title" in place of "item-name",
    // as when the marketplace renames an element.
    void set_item_title_renamed(bool renamed);
    // The pages rename a few of their elements, as the marketplace does now and then: the
    // item pages' title class "item-name" becomes "item-title", the sell form's price
    // input "price" becomes "sellingPrice" (and is taken under that name), and the
    // in-progress and completed tabs' item links take the class "transaction-item-link"
    // in place of "mypage-item-link".
    void set_pages_renamed(bool renamed);
    // Seconds of the tool's clock between submitting and the link to the new listing.
    void set_confirm_delay(int seconds);
    // The listing is made but its link never shows.
    void set_never_confirm(bool never);
    // Submitting fails: no listing is made and no link shows.
    void set_submit_creates_nothing(bool nothing);
    // The sell page shows the listing-limit notice in place of the form.
    void set_listing_limit(bool shown);
    // The my-page never gets past its loading placeholder, logged in or not, as over a
    // connection too slow for it.
    void set_mypage_stalls(bool stalls);
    // The tab at path (one of the fake_tab_ paths) answers a maintenance page with status
    // 503, logged in or not, as while the marketplace is down.
    void set_tab_down(std::string_view path, bool down);

    // The like and comment counts every item shown under id shows on its page.
    void set_likes(const std::string& id, int likes);
    void set_comments(const std::string& id, int comments);
    // The next submit of the sell form gives the item id likes likes, as a buyer who likes
    // it while the tool fills the form of its copy.
    void set_likes_at_next_submit(const std::string& id, int likes);
    // The next submit of the sell form first runs what (once), as something that happens
    // on the seller's machine while the form is submitted: a file made to refuse writes.
    void set_at_next_submit(std::function<void()> what);
    // The item pages show the like and comment buttons (true) or neither.
    void set_item_counts_shown(bool shown);
    // The next n saves of an acceptable price fail as how says.
    void fail_next_save(int n, fake_edit_failure how);
    // The next n deletes fail as how says.
    void fail_next_delete(int n, fake_edit_failure how = fake_edit_failure::error_shown);
    // The listings deleted through their edit pages, in order.
    std::vector<std::string> deleted_ids();
    // The price of the item id as its page shows it (digits); none for no such item or a
    // price text without digits.
    std::optional<long long> price_of(const std::string& id);
    // Every post of an edit page's price or delete, in order.
    std::vector<fake_edit_request> edit_requests();

    // The shop's whole state, as text: every item, listing, shown link, delete and edit
    // post and every setting, but not the counts of pages served.
    std::string state_text();
    // Every listing made through the sell form, in order.
    std::vector<fake_listing> listings();
    // Requests served for path (without the query).
    int requests(std::string_view path);
    // Requests served for path without a page number: for a tab, the walks of it begun,
    // since a walk asks for its first page so and its next pages by number.
    int walks(std::string_view path);
    // Requests served for the item pages, all items together.
    int item_pages_opened();

    // The tool's clock moved on: shows the links whose time has come and returns once
    // their pages show them (or they stopped asking).
    void clock_moved();
};

// Points the marketplace address, its domain and its image host at the market.
void fake_market_point_config(const fake_market& market);
// The same for a test marketplace listening on port in a process of its own.
void fake_market_point_config(int port);

// The virtual clock from start, with market.clock_moved() after every wait.
void fake_market_use_virtual_clock(fake_market& market, wall_time start);

// The market's own page paths, as the marketplace serves them; written out here, not
// taken from the tool's page table, which the market is there to check.
inline constexpr std::string_view fake_mypage_path = "/jp/mypage/";
inline constexpr std::string_view fake_sell_path = "/jp/sell/";
inline constexpr std::string_view fake_member_image_path = "/thumb/members";
inline constexpr std::string_view fake_tab_on_sale_path = "/jp/mypage/listings/listing/";
inline constexpr std::string_view fake_tab_in_progress_path = "/jp/mypage/listings/in_progress/";
inline constexpr std::string_view fake_tab_completed_path = "/jp/mypage/listings/completed/";
inline constexpr std::string_view fake_item_page_prefix = "/jp/mypage/items/";
inline constexpr std::string_view fake_edit_page_prefix = "/jp/sell/edit/";
inline constexpr std::string_view fake_delete_prefix = "/jp/sell/delete/";
// Paths of the test-only pages.
inline constexpr std::string_view fake_login_path = "/jp/login/";
// The login page's picture, asked for once the page has shown.
inline constexpr std::string_view fake_login_shown_path = "/jp/login/shown.png";
inline constexpr std::string_view fake_logout_path = "/jp/logout/";
